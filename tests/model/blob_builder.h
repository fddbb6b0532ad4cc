#pragma once
// A little-endian encoder of its own for the model tests, so that a hand-assembled stream
// checks the model's writers and readers against the stored layout rather than against
// themselves.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

class BlobBuilder {
  public:
    BlobBuilder& i32(int32_t v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(static_cast<uint8_t>(u >> (8 * i)));
        return *this;
    }
    BlobBuilder& u32(uint32_t u) {
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(static_cast<uint8_t>(u >> (8 * i)));
        return *this;
    }
    BlobBuilder& i64(int64_t v) {
        uint64_t u;
        std::memcpy(&u, &v, 8);
        for (int i = 0; i < 8; ++i)
            m_bytes.push_back(static_cast<uint8_t>(u >> (8 * i)));
        return *this;
    }
    BlobBuilder& f64(double v) {
        uint64_t u;
        std::memcpy(&u, &v, 8);
        for (int i = 0; i < 8; ++i)
            m_bytes.push_back(static_cast<uint8_t>(u >> (8 * i)));
        return *this;
    }
    // A counted text of already stored (code page 1251) bytes.
    BlobBuilder& str(std::string_view stored) {
        i32(static_cast<int32_t>(stored.size()));
        m_bytes.insert(m_bytes.end(), stored.begin(), stored.end());
        return *this;
    }
    BlobBuilder& bytes(const std::vector<uint8_t>& data) {
        i32(static_cast<int32_t>(data.size()));
        m_bytes.insert(m_bytes.end(), data.begin(), data.end());
        return *this;
    }
    // Bytes without a count.
    BlobBuilder& raw(std::initializer_list<uint8_t> data) {
        m_bytes.insert(m_bytes.end(), data.begin(), data.end());
        return *this;
    }
    BlobBuilder& oid(std::initializer_list<uint32_t> subs) {
        i32(static_cast<int32_t>(subs.size()));
        for (uint32_t s : subs)
            u32(s);
        return *this;
    }
    BlobBuilder& append(const BlobBuilder& other) {
        m_bytes.insert(m_bytes.end(), other.m_bytes.begin(), other.m_bytes.end());
        return *this;
    }
    // Named-object head: kind, id, name, icon index.
    BlobBuilder& head(int32_t kind, int32_t id, std::string_view name, int32_t icon) {
        return i32(kind).i32(id).str(name).i32(icon);
    }

    const std::vector<uint8_t>& data() const { return m_bytes; }
    size_t size() const { return m_bytes.size(); }

  private:
    std::vector<uint8_t> m_bytes;
};

// A double as its 8 little-endian bytes.
inline std::vector<uint8_t> le_double(double v) {
    BlobBuilder b;
    b.f64(v);
    return b.data();
}

inline std::vector<uint8_t> le_i32(int32_t v) {
    BlobBuilder b;
    b.i32(v);
    return b.data();
}

inline std::vector<uint8_t> le_i64(int64_t v) {
    BlobBuilder b;
    b.i64(v);
    return b.data();
}

// A volume period record: unit code, reserved, period start, amount.
inline std::vector<uint8_t> le_period(int32_t unit, int64_t start, int64_t amount) {
    BlobBuilder b;
    b.i32(unit).i32(0).i64(start).i64(amount);
    return b.data();
}
