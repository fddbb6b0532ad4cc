// The fake server's own checks against the RFCs' worked examples, so a passing AUTH test
// means the client computed what the RFC says.
#include "tests/fakes/smtp/sasl_check.h"

#include <gtest/gtest.h>

namespace ov::fakes {
namespace {

// Both helpers of the fake server are checked against the worked example, so the client's reply
// can be judged by them: the digest string, then the base64 that carries the challenge out and the
// reply back.
TEST(SaslCheck, CramMd5MatchesRfc2195) {
    EXPECT_EQ(
        cram_md5_response("tim", "tanstaaftanstaaf", "<1896.697170952@postoffice.reston.mci.net>"),
        "tim b913a602c7eda7a495b4e6e7334d3890");
    EXPECT_EQ(base64_encode("<1896.697170952@postoffice.reston.mci.net>"),
              "PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+");
    // Decoding the client's reply must give the same user-plus-digest string that
    // cram_md5_response returned above, so the two directions agree.
    EXPECT_EQ(base64_decode("dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw"),
              "tim b913a602c7eda7a495b4e6e7334d3890");
    // A malformed input gives an empty result instead of bytes: padding in the middle of the text,
    // and a length that is not a multiple of four.
    EXPECT_FALSE(base64_decode("a=b="));
    EXPECT_FALSE(base64_decode("abc"));
}

TEST(SaslCheck, DigestMd5MatchesRfc2831) {
    auto fields = digest_fields(
        "charset=utf-8,username=\"chris\",realm=\"elwood.innosoft.com\","
        "nonce=\"OA6MG9tEQGm2hh\",nc=00000001,cnonce=\"OA6MHXh6VqTrRk\","
        "digest-uri=\"imap/elwood.innosoft.com\","
        "response=d3d542bf54e9196601d1d82b45af251d,qop=auth");
    // ASSERT rather than EXPECT, because the lines below dereference the result.
    ASSERT_TRUE(fields);
    EXPECT_EQ((*fields)["username"], "chris");
    // The response recomputed from the parsed fields and the password must equal the response
    // value inside those same fields.
    EXPECT_EQ(digest_md5_response(*fields, "secret"), "d3d542bf54e9196601d1d82b45af251d");
    EXPECT_EQ(digest_md5_rspauth(*fields, "secret"), "ea4b3d2908f14adf70a273fc91f54e5c");
    // A quoted value that never closes makes the whole parse fail instead of returning the fields
    // read so far.
    EXPECT_FALSE(digest_fields("username=\"unterminated"));
}

}  // namespace
}  // namespace ov::fakes
