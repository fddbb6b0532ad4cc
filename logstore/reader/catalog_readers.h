#pragma once
// Catalogs of the log files of one series: which files there are, in the order of the start
// times in their names, how much of each was read, and the decoder that reads each one. A
// catalog reads only what was added to a file since it last read it, and only complete lines:
// a line the writer has not finished yet is read when it is.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "logstore/format/log_format.h"
#include "logstore/reader/file_decoders.h"

namespace ov::logstore {

// The names in a folder (folder_names; the catalogs pick theirs by name), with a folder that is
// there but cannot be listed reported once (a folder not made yet holds no files: no report).
std::vector<std::string> listed_folder_names(const std::string& folder, int& error);

// A listed name that is a log file's, with what the name says.
struct ListedFile {
    std::string name;
    log_file_name parsed;
};
// The names of a listing that are log files' names, each parsed once for every catalog.
std::vector<ListedFile> listed_log_files(const std::vector<std::string>& names);

// The bytes read from a file and not yet decoded. Growing it leaves the new bytes as they
// are (the read fills them), so a block read costs no clearing of the memory first.
class ReadBuffer {
  public:
    std::string_view view() const { return {m_data.get(), m_size}; }
    size_t size() const { return m_size; }
    // Room for n more bytes after the ones held; commit() then keeps those written.
    char* room(size_t n);
    void commit(size_t n) { m_size += n; }
    // Drops the first n bytes (the lines decoded); the rest moves to the front.
    void drop_front(size_t n);
    void clear() { m_size = 0; }

  private:
    std::unique_ptr<char[]> m_data;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

class QLMCatalogReader {
  public:
    // folder ends with "/".
    explicit QLMCatalogReader(std::string folder);
    virtual ~QLMCatalogReader();
    QLMCatalogReader(const QLMCatalogReader&) = delete;
    QLMCatalogReader& operator=(const QLMCatalogReader&) = delete;

    // Adds an entry for a file of this catalog's series, unless it is listed already or the
    // name is not one of the series.
    void AddFile(std::string_view name);
    // Lists the folder and adds its files: 0, or the errno value of an unreadable folder.
    int32_t Scan();
    // The same over a listing already taken (one listing serves several catalogs).
    void Scan(const std::vector<std::string>& names);
    void Scan(const std::vector<ListedFile>& files);
    // Reads the new part of every wanted file and decodes it. The number of wanted files that
    // could not be read or held damaged lines.
    int32_t LoadFiles();
    // Whether LoadFiles reads the entry (the base: every file).
    virtual bool IsWanted(size_t index);

    // Reads go through the buffer given (which must outlive the catalog) instead of the
    // catalog's own: the catalogs of one reader, which read one after the other, share one.
    void ShareReadBuffer(ReadBuffer& buffer) { m_buffer = &buffer; }

    // Makes the next LoadFiles read every file from its start (what was decoded is to be
    // decoded again, into a table made anew).
    void Forget();

    size_t entry_count() const { return m_entries.size(); }
    const std::string& entry_name(size_t index) const { return m_entries[index].name; }
    int64_t entry_bytes_read(size_t index) const { return m_entries[index].bytes_read; }

    // The most bytes a line may have; a longer one is skipped as damaged.
    static constexpr size_t max_line_bytes = size_t{4} << 20;
    // The size of one read from a file.
    static constexpr size_t read_chunk_bytes = size_t{1} << 20;

  protected:
    struct Entry {
        std::string name;
        std::string path;
        int64_t start = 0;     // the time in the name, as written
        int32_t sequence = 0;  // a later file of the same second
        int64_t bytes_read = 0;
        int64_t lines_read = 0;  // complete lines taken, the header included
        bool header_read = false;
        bool skipping_line = false;  // within a line too long to keep
        std::unique_ptr<CQLMFileDecoder> decoder;

        // Makes the next read take the file from its first byte.
        void restart();
    };

    // Whether a log file's name is one of this catalog's series.
    virtual bool Matches(const log_file_name& name) const = 0;
    virtual std::unique_ptr<CQLMFileDecoder> NewDecoder() = 0;

    const Entry& entry(size_t index) const { return m_entries[index]; }

  private:
    void AddEntry(std::string_view name, const log_file_name& parsed);
    // 0, or the errno value of a file that could not be read. damaged: lines that could not be
    // decoded.
    int32_t LoadFile(Entry& entry, int64_t& damaged);
    // Decodes the complete lines at the front of the buffer; the number of bytes taken.
    size_t DecodeLines(Entry& entry, std::string_view buffer, int64_t& damaged,
                       int64_t& first_damaged_line, std::string& first_cause);
    void SortEntries();

    std::string m_folder;
    std::vector<Entry> m_entries;  // by start, sequence and name
    std::unordered_set<std::string> m_names;
    bool m_unsorted = false;
    ReadBuffer m_own_buffer;
    ReadBuffer* m_buffer = &m_own_buffer;  // reused by every read
};

// Every alarm file ("Alarms<start>.log" and the same-second "Alarms<start>_<n>.log"), into
// one list of records.
class QLMAlarmCatalogReader final : public QLMCatalogReader {
  public:
    explicit QLMAlarmCatalogReader(std::string folder) : QLMCatalogReader(std::move(folder)) {}
    AlarmRecordList& records() { return m_records; }

  protected:
    bool Matches(const log_file_name& name) const override;
    std::unique_ptr<CQLMFileDecoder> NewDecoder() override;

  private:
    AlarmRecordList m_records;
};

// The data files of one device ("dev<hex id>_<start>.log" and the same-second
// "..._<start>_<n>.log"), into the device's table. Only files that can hold lines inside the
// window are read.
class QLMDataCatalogReader final : public QLMCatalogReader {
  public:
    QLMDataCatalogReader(std::string folder, int32_t device_id, DeviceTable& table,
                         const DataGrid& grid, DataFileTimes& times);
    // A file that starts after the window's stop is not wanted; the last file is; any other
    // is wanted when the next file does not start before the window's start.
    bool IsWanted(size_t index) override;
    int32_t device_id() const { return m_device_id; }

  protected:
    bool Matches(const log_file_name& name) const override;
    std::unique_ptr<CQLMFileDecoder> NewDecoder() override;

  private:
    int32_t m_device_id;
    DeviceTable& m_table;
    const DataGrid& m_grid;
    DataFileTimes& m_times;
};

}  // namespace ov::logstore
