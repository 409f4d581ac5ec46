// Locating and streaming a saved recipe's picture.
#include "picture/stored_picture.h"

#include "picture/cache_name.h"
#include "store/schema_table.h"

#include <vector>

namespace {

// Positions count from 1 in the schema table, so position 1 is entry 0.
const std::string &FieldName(int position) {
    return SchemaTable()[static_cast<size_t>(position) - 1].fieldName;
}

} // namespace

StoredPicture LocateStoredPicture(int64_t key) {
    StoredPicture picture;
    picture.key = key;
    // Spans only: neither the picture nor a (possibly hostile, huge) extension is collected.
    const std::vector<WantedField> wanted = {{FieldName(kFieldPicture), false}, {FieldName(kFieldExtension), false}};
    bool hasExtension = false;
    ValueSpan extensionSpan;
    // found.field is the index into `wanted`: 0 for the picture, 1 for the extension. Returning
    // true continues the scan and false ends it.
    ScanFieldValues(wanted, [&](FoundValue &found) {
        if (found.key != key) {
            return true;
        }
        if (found.field == 0) {
            picture.hasPicture = true;
            picture.pictureSpan = found.span;
        } else {
            hasExtension = true;
            extensionSpan = found.span;
        }
        // Each field reports a key once (its first complete value), so both found ends the search.
        return !(picture.hasPicture && hasExtension);
    });
    // The extension is read only until the builder is full. The sink's false return stops the read
    // early, and a read that fails leaves the extension empty.
    if (hasExtension) {
        SafeExtensionBuilder builder;
        const FileStatus status = ReadValueSpan(FieldName(kFieldExtension), key, extensionSpan,
                                                [&builder](const uint8_t *bytes, size_t count) {
                                                    builder.Add(reinterpret_cast<const char *>(bytes), count);
                                                    return !builder.Full();
                                                });
        if (status == FileStatus::Ok) {
            picture.extension = builder.Extension();
        }
    }
    return picture;
}

FileStatus StreamStoredPicture(const StoredPicture &picture,
                               const std::function<bool(const uint8_t *bytes, size_t count)> &sink) {
    // A recipe without a picture hands nothing to the sink and still counts as Ok.
    if (!picture.hasPicture) {
        return FileStatus::Ok;
    }
    return ReadValueSpan(FieldName(kFieldPicture), picture.key, picture.pictureSpan, sink);
}
