#pragma once
// Writing and reading a stored list: a count, then that many records.
#include <memory>

#include "model/config_blob.h"
#include "model/owned_list.h"

class config_references;

// Reads a count and that many records, each beginning with the given kind code; a record of
// another kind is refused. Items read before an error stay in the list.
template <class Item>
int read_kind_list(config_blob& blob, config_references& config, OwnedList<Item>& list,
                   int32_t kind) {
    int32_t count = 0;
    if (int rc = read_record_count(blob, count))
        return rc;
    for (int32_t i = 0; i < count; ++i) {
        if (int rc = expect_kind(blob, kind))
            return rc;
        auto* item = list.append(std::make_unique<Item>());
        if (int rc = item->deserialize(blob, config))
            return rc;
    }
    return config_ok;
}

// Writes the count and every record.
template <class List>
int write_list(config_blob& blob, const List& list) {
    if (int rc = write_int(blob, list.count()))
        return rc;
    for (const auto* item : list) {
        if (int rc = item->serialize(blob))
            return rc;
    }
    return config_ok;
}
