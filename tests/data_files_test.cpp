// The linearization data files under C:\SENSORS on a host directory: the
// first file, the search by tag and number, the line format both ways, the
// last number, the connection's tag, and a write killed half-way.
#include "calibration/data_files.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <filesystem>
#include <gtest/gtest.h>

#include "common/run_options.h"
#include "host/dir_access.h"
#include "pc/machine.h"
#include "tests/support/program_state.h"

namespace {

// The host's files, except that a file written can be made to kill the
// process once it has taken `kill_after` bytes (the bytes before reach the
// disk).
class KillingFiles final : public host::DirAccess {
  public:
    // Negative leaves files alone. The value is copied when a file is opened for writing, so it
    // must be set before that, and each file opened then counts from its own start.
    long kill_after = -1;

    std::string find_name(const std::string& dir, const std::string& name) override {
        return real_.find_name(dir, name);
    }
    bool list(const std::string& dir, std::vector<host::DirEntry>& entries) override {
        return real_.list(dir, entries);
    }
    bool make_directory(const std::string& path) override { return real_.make_directory(path); }
    std::FILE* open_file(const std::string& path, bool writing) override {
        std::FILE* f = real_.open_file(path, writing);
        if (!f || !writing || kill_after < 0) return f;
        // The cookie owns the real file; both are released by Cookie::close when the caller closes
        // the wrapping stream.
        auto* state = new Cookie{f, kill_after};
        cookie_io_functions_t io{nullptr, &Cookie::write, nullptr, &Cookie::close};
        std::FILE* killing = fopencookie(state, "w", io);
        // Unbuffered, so that bytes reach Cookie::write as the program writes them and the kill
        // falls within the write, not at a later flush.
        setvbuf(killing, nullptr, _IONBF, 0);
        return killing;
    }
    // A stream from fopencookie has no descriptor that could be synced, so flushing has to do for
    // wrapped and plain files alike.
    bool sync_file(std::FILE* file) override { return std::fflush(file) == 0; }
    bool rename_file(const std::string& from, const std::string& to) override {
        return real_.rename_file(from, to);
    }
    bool remove_file(const std::string& path) override { return real_.remove_file(path); }

  private:
    struct Cookie {
        std::FILE* file;
        long left;
        static ssize_t write(void* c, const char* bytes, size_t size) {
            auto* self = static_cast<Cookie*>(c);
            for (size_t i = 0; i < size; ++i) {
                // The count is tested before it is lowered: with 40, bytes 1 to 40 are passed on
                // and the 41st ends the process.
                if (self->left-- == 0) {
                    // SIGKILL allows no cleanup, so bytes still in the buffer of the real file
                    // would be lost and the file left shorter than the test assumes.
                    std::fflush(self->file);
                    std::raise(SIGKILL);
                }
                std::fputc(bytes[i], self->file);
            }
            return static_cast<ssize_t>(size);
        }
        static int close(void* c) {
            auto* self = static_cast<Cookie*>(c);
            int r = std::fclose(self->file);
            delete self;
            return r;
        }
    };
    host::HostDirAccess real_;
};

class DataFiles : public testing::Test {
  protected:
    void SetUp() override {
        test::fresh_program_state();
        char templ[] = "/tmp/orvical-sensors-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        root_ = templ;
        pc::MachineConfig config;
        config.drive_c = root_;
        // The fixture keeps its own pointer to the same object, so a test can still set kill_after
        // once the machine has been built.
        config.files = files_;
        machine_ = std::make_unique<pc::Machine>(config);
    }
    void TearDown() override {
        // The machine goes first, as its drive C is the directory about to be deleted.
        machine_.reset();
        std::string cmd = "rm -rf '" + root_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string sensors() const { return root_ + "/SENSORS"; }
    // Creates the directory when needed and replaces a file of the same name, so a test can
    // rewrite one file case by case.
    void put(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(sensors());
        std::ofstream(sensors() + "/" + name, std::ios::binary) << text;
    }
    // A file that is missing reads as an empty string, the same as an empty file.
    std::string read(const std::string& name) const {
        std::ifstream in(sensors() + "/" + name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // readdir gives no particular order, so the names are sorted for comparison; a missing
    // directory gives an empty list.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        if (DIR* d = opendir(sensors().c_str())) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.') out.push_back(e->d_name);
            closedir(d);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // Fills the set from its stored byte form, the bytes not listed being 0. The list must not be
    // longer than block2_bytes, as the loop does not check.
    static LinearizationSet set_of(std::initializer_list<int> first_bytes) {
        uint8_t bytes[block2_bytes] = {};
        int i = 0;
        for (int b : first_bytes)
            bytes[i++] = static_cast<uint8_t>(b);
        LinearizationSet set;
        set_from_bytes(bytes, set);
        return set;
    }
    // Sets are compared in their stored form, so a failure concerns what would reach the file and
    // not how the struct is laid out.
    static std::string bytes_of(const LinearizationSet& set) {
        uint8_t bytes[block2_bytes];
        set_to_bytes(set, bytes);
        return std::string(reinterpret_cast<const char*>(bytes), block2_bytes);
    }
    // A file as the program writes it.
    static std::string file_text(int number, const std::string& tag, const std::string& data) {
        // Number 3 gives "SN00000003". With a four-character tag the first two lines take 12 + 6 =
        // 18 bytes, so the data line starts at offset 18.
        char first[16];
        std::snprintf(first, sizeof first, "SN%08d", number);
        return std::string(first) + "\r\n" + tag + "\r\n" + data + "\r\n";
    }

    std::string root_;
    std::shared_ptr<KillingFiles> files_ = std::make_shared<KillingFiles>();
    std::unique_ptr<pc::Machine> machine_;
};

// A whole data line of zeros: two hex digits for each of the set's 50 bytes. Tests put their own
// digits in front and cut the same number off with substr.
const std::string zeros(100, '0');

TEST_F(DataFiles, FirstSaveInAnEmptyOrMissingDirectory) {
    LinearizationSet found;
    // Starts at a value the search must not leave standing, so that the -1 is known to come from
    // the call.
    int32_t highest = 7;
    EXPECT_EQ(find_stored_set("COM1", found, highest), 0) << "no directory at all";
    EXPECT_EQ(highest, -1);
    std::filesystem::create_directories(sensors());
    EXPECT_EQ(find_stored_set("COM1", found, highest), 0) << "an empty directory";
    EXPECT_EQ(highest, -1);

    char path[data_path_size];
    const LinearizationSet set = set_of({0x00, 0x01, 0xF6, 0x7F});
    // The new file takes the number after highest, so the -1 of an empty directory leads to
    // 00000000.
    EXPECT_EQ(store_new_set("COM1", set, highest, path), store_saved);
    EXPECT_STREQ(path, "C:\\SENSORS\\00000000.lin");
    EXPECT_EQ(names(), std::vector<std::string>{"00000000.lin"});
    EXPECT_EQ(read("00000000.lin"), file_text(0, "COM1", "0001f67f" + zeros.substr(8)));

    // And it is found again.
    EXPECT_EQ(find_stored_set("COM1", found, highest), 1);
    EXPECT_EQ(highest, 0);
    EXPECT_EQ(bytes_of(found), bytes_of(set));
}

// The tag decides which files can match, and among those the highest number wins: 5 over 3 for
// COM1. The extension matches in either case, and notes.txt does not count although its content
// names number 9.
TEST_F(DataFiles, NewestFileOfTheTagWhateverTheDirectoryOrder) {
    put("00000003.lin", file_text(3, "COM1", "03" + zeros.substr(2)));
    put("00000007.lin", file_text(7, "COM2", "07" + zeros.substr(2)));
    put("00000005.LIN", file_text(5, "COM1", "05" + zeros.substr(2)));
    put("notes.txt", file_text(9, "COM1", "09" + zeros.substr(2)));
    LinearizationSet found;
    int32_t highest;
    ASSERT_EQ(find_stored_set("COM1", found, highest), 1);
    EXPECT_EQ(found.pair[0].x, 5);
    // The highest number is taken over all tags, so COM1 gets 7 from the file of COM2. The save
    // below therefore goes to 8 and does not reuse 6 or 7.
    EXPECT_EQ(highest, 7);
    EXPECT_STREQ(stored_set_search.match_name, "00000005.LIN");
    ASSERT_EQ(find_stored_set("COM2", found, highest), 1);
    EXPECT_EQ(found.pair[0].x, 7);
    EXPECT_EQ(find_stored_set("com1", found, highest), 0) << "the tag's case counts";

    char path[data_path_size];
    EXPECT_EQ(store_new_set("COM1", found, highest, path), store_saved);
    EXPECT_STREQ(path, "C:\\SENSORS\\00000008.lin");
}

// Digits are read in pairs, and a character that is no hex digit counts as 0, as does the missing
// half of an odd line: "7f7" gives 7F 70. Digits past the 100th are ignored.
TEST_F(DataFiles, DataLinesReadBack) {
    struct Case {
        const char* name;
        std::string line;
        std::vector<int> bytes; // the set's first bytes; the rest 0
    };
    const Case cases[] = {
        {"lower case", "0001f67f" + zeros.substr(8), {0x00, 0x01, 0xF6, 0x7F}},
        {"upper case", "0001F67F" + zeros.substr(8), {0x00, 0x01, 0xF6, 0x7F}},
        {"a g counts as 0", "g1" + std::string("1g") + zeros.substr(4), {0x01, 0x10}},
        // Short lines: the rest of the set is 0, whatever was read before.
        {"short", "7f7f7f", {0x7F, 0x7F, 0x7F}},
        {"odd length", "7f7", {0x7F, 0x70}},
        {"empty", "", {}},
        {"long", std::string(100, 'f') + "0102", std::vector<int>(50, 0xFF)},
    };
    // A file with another tag first fills the line buffer.
    put("00000001.lin", file_text(1, "COM2", std::string(100, 'e')));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put("00000002.lin", file_text(2, "COM1", c.line));
        LinearizationSet found;
        int32_t highest;
        // Reading the COM2 file first leaves its e's behind, so a short COM1 line that failed to
        // clear the rest would show up as 0xEE bytes.
        ASSERT_EQ(find_stored_set("COM2", found, highest), 1);
        ASSERT_EQ(find_stored_set("COM1", found, highest), 1);
        std::string want(block2_bytes, '\0');
        for (size_t i = 0; i < c.bytes.size(); ++i)
            want[i] = static_cast<char>(c.bytes[i]);
        EXPECT_EQ(bytes_of(found), want);
    }
    // The tag line may be followed by nothing at all.
    put("00000002.lin", "SN00000002\r\nCOM1");
    LinearizationSet found;
    int32_t highest;
    ASSERT_EQ(find_stored_set("COM1", found, highest), 1);
    EXPECT_EQ(bytes_of(found), std::string(block2_bytes, '\0'));
}

TEST_F(DataFiles, NoNumberLeftAfter99999999) {
    put("99999999.lin", file_text(99999999, "COM1", zeros));
    LinearizationSet found;
    int32_t highest;
    // Even a search without a match reports the highest number, which the save relies on.
    EXPECT_EQ(find_stored_set("COM3", found, highest), 0);
    EXPECT_EQ(highest, 99999999);
    char path[data_path_size];
    // The next number would need nine digits, more than the file name holds, so the save is
    // refused and the directory stays as it was.
    EXPECT_EQ(store_new_set("COM3", found, highest, path), store_no_free_number);
    EXPECT_EQ(names(), std::vector<std::string>{"99999999.lin"});
    // The limit depends on the number passed in: 99999998 still leads to 99999999, although a file
    // of that name is already there.
    EXPECT_EQ(store_new_set("COM3", found, 99999998, path), store_saved);
}

TEST_F(DataFiles, AWriteKilledHalfWayLeavesTheOldFilesOnly) {
    const std::string three = file_text(3, "COM1", "03" + zeros.substr(2));
    const std::string seven = file_text(7, "COM2", "07" + zeros.substr(2));
    put("00000003.lin", three);
    put("00000007.lin", seven);
    const LinearizationSet set = set_of({0x11, 0x22});
    // The statement runs in a child process, so kill_after is set there alone; here it stays -1
    // and the later save runs to its end. With 18 bytes before the data line, 40 bytes stop the
    // write after 22 of its 100 digits.
    EXPECT_EXIT(
        {
            files_->kill_after = 40; // inside the data line
            char path[data_path_size];
            store_new_set("COM1", set, 7, path);
        },
        testing::KilledBySignal(SIGKILL), "");
    // Whatever the write left behind, the files the search reads are the
    // old ones, as they were.
    LinearizationSet found;
    int32_t highest;
    ASSERT_EQ(find_stored_set("COM1", found, highest), 1);
    // Still 7: the unfinished 00000008.tmp does not count as a stored file.
    EXPECT_EQ(highest, 7);
    EXPECT_EQ(found.pair[0].x, 3);
    EXPECT_EQ(read("00000003.lin"), three);
    EXPECT_EQ(read("00000007.lin"), seven);
    for (const std::string& n : names())
        EXPECT_TRUE(n == "00000003.lin" || n == "00000007.lin" || n == "00000008.tmp") << n;
    // As read() returns an empty string for a missing file, this also shows that the .tmp file
    // exists.
    EXPECT_FALSE(read("00000008.tmp").empty()) << "the write was cut inside the file";

    // The next save goes through, over what the killed one left.
    char path[data_path_size];
    EXPECT_EQ(store_new_set("COM1", set, highest, path), store_saved);
    // The finished file stands under its .lin name and no .tmp is left, so a name ending in .lin
    // appears only once the write is complete.
    EXPECT_EQ(names(), (std::vector<std::string>{"00000003.lin", "00000007.lin", "00000008.lin"}));
    EXPECT_EQ(read("00000008.lin"), file_text(8, "COM1", "1122" + zeros.substr(4)));
}

TEST_F(DataFiles, ConnectionTags) {
    struct Case {
        int16_t port_index;
        const char* tag;
    };
    // The last character is the port index plus one as a digit: 0 gives COM1, and -1 gives COM0.
    // For the mouse port the expected byte is 0x91, which is no digit but still a single
    // character.
    const Case cases[] = {{0, "COM1"}, {7, "COM8"}, {-1, "COM0"}, {mouse_port_index, "COM\x91"}};
    for (const Case& c : cases) {
        port_config.port_index = c.port_index;
        // "COM", one character and the terminator.
        char tag[5];
        port_tag(tag);
        EXPECT_STREQ(tag, c.tag) << c.port_index;
    }
    // The second string holds the expected byte as its first character and is read by index, so
    // "\x00" works although it is empty as a C string. The cast keeps 0xF6 from turning negative
    // where char is signed.
    const char* pairs[][2] = {
        {"00", "\x00"}, {"7f", "\x7f"}, {"F6", "\xf6"}, {"g1", "\x01"}, {"1 ", "\x10"}};
    for (auto& p : pairs)
        EXPECT_EQ(decode_hex_pair(p[0]), static_cast<uint8_t>(p[1][0])) << p[0];
}

} // namespace
