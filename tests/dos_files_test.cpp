// Drive C on a host directory: names without regard to case, CR LF text
// files, directory searches with wildcards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>

#include "pc/dos_files.h"
#include "pc/machine.h"

namespace {

// Each test gets an empty host directory of its own and one machine on it. The pc::dos calls name
// no machine, so machine_ has to exist before a test makes the first of them.
class DriveC : public testing::Test {
  protected:
    void SetUp() override {
        // A writable array, because mkdtemp puts the name it chose over the six X's in place.
        char templ[] = "/tmp/orvical-drive-c-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        root_ = templ;
        pc::MachineConfig config;
        config.drive_c = root_ + "/drive_c"; // made on first use
        machine_ = std::make_unique<pc::Machine>(config);
    }
    void TearDown() override {
        // The machine goes before the directory it works in is deleted.
        machine_.reset();
        std::string cmd = "rm -rf '" + root_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    // Reads past the DOS layer and in binary, so CR LF shows as it lies on the disk. A file that
    // cannot be opened gives an empty string, the same as an empty file.
    std::string host_file(const std::string& relative) {
        std::ifstream in(root_ + "/drive_c/" + relative, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string root_;
    std::unique_ptr<pc::Machine> machine_;
};

TEST_F(DriveC, TextFileRoundTripWithCrLfAndCaseInsensitiveNames) {
    EXPECT_EQ(pc::dos::mkdir("C:\\SENSORS"), 0);
    EXPECT_EQ(pc::dos::mkdir("C:\\sensors"), -1) << "exists already";
    pc::dos::File* f = pc::dos::fopen("C:\\SENSORS\\00000012.lin", "w");
    ASSERT_NE(f, nullptr);
    // %08ld pads 12 to 00000012 and %4.4s writes exactly four characters. Each \n becomes CR LF in
    // the file, so the two lines take 12 and 6 bytes.
    pc::dos::fprintf(f, "SN%08ld\n%4.4s\n", 12L, "COM1");
    // Closed before host_file looks, so that no text is still waiting in a buffer.
    ASSERT_EQ(pc::dos::fclose(f), 0);
    EXPECT_EQ(host_file("SENSORS/00000012.lin"), "SN00000012\r\nCOM1\r\n");

    f = pc::dos::fopen("c:\\Sensors\\00000012.LIN", "r");
    ASSERT_NE(f, nullptr);
    char line[160];
    ASSERT_NE(pc::dos::fgets(line, sizeof line, f), nullptr);
    // Reading in text mode drops the CR again and leaves the \n, as fgets does.
    EXPECT_STREQ(line, "SN00000012\n");
    ASSERT_NE(pc::dos::fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "COM1\n");
    EXPECT_EQ(pc::dos::fgets(line, sizeof line, f), nullptr);
    pc::dos::fclose(f);
}

TEST_F(DriveC, RenameReplacesInOneStepAndRemoveDeletes) {
    ASSERT_EQ(pc::dos::mkdir("C:\\SENSORS"), 0);
    // An ASSERT in here leaves only the lambda, not the test, and needs it to return void.
    auto write = [](const char* path, const char* text) {
        pc::dos::File* f = pc::dos::fopen(path, "w");
        ASSERT_NE(f, nullptr);
        pc::dos::fprintf(f, "%s\n", text);
        EXPECT_EQ(pc::dos::fflush(f), 0);
        EXPECT_EQ(pc::dos::fclose(f), 0);
    };
    write("C:\\SENSORS\\00000001.LIN", "old");
    write("C:\\SENSORS\\00000001.TMP", "new");
    // The target's own spelling is kept; it holds the new file.
    EXPECT_EQ(pc::dos::rename("c:\\sensors\\00000001.tmp", "C:\\SENSORS\\00000001.lin"), 0);
    EXPECT_EQ(host_file("SENSORS/00000001.LIN"), "new\r\n");
    pc::dos::FindData found;
    // The old name is gone after the rename: no .TMP is left to find.
    EXPECT_EQ(pc::dos::findfirst("C:\\SENSORS\\*.TMP", found, 0), -1);

    // A missing source and a target on another drive both fail, and neither attempt touches the
    // file that is there.
    EXPECT_EQ(pc::dos::rename("C:\\SENSORS\\MISSING.TMP", "C:\\SENSORS\\X.LIN"), -1);
    EXPECT_EQ(pc::dos::rename("C:\\SENSORS\\00000001.LIN", "D:\\X.LIN"), -1);
    EXPECT_EQ(host_file("SENSORS/00000001.LIN"), "new\r\n");

    EXPECT_EQ(pc::dos::remove("C:\\SENSORS\\00000001.lin"), 0);
    // With its last file removed the directory matches nothing, even for *.*, so the first search
    // call already gives -1.
    EXPECT_EQ(pc::dos::findfirst("C:\\SENSORS\\*.*", found, 0), -1);
    EXPECT_EQ(pc::dos::remove("C:\\SENSORS\\00000001.lin"), -1) << "already gone";
    // Null does not mean "flush all streams" here, as it does in standard C; it is an error.
    EXPECT_EQ(pc::dos::fflush(nullptr), -1);
}

TEST_F(DriveC, SearchFindsMatchingFilesOnly) {
    pc::dos::mkdir("C:\\SENSORS");
    for (const char* name :
         {"C:\\SENSORS\\00000003.lin", "C:\\SENSORS\\00000007.LIN", "C:\\SENSORS\\notes.txt"})
        pc::dos::fclose(pc::dos::fopen(name, "w"));
    // Without write permission on the host, the file has to show up with the DOS read-only
    // attribute.
    chmod((root_ + "/drive_c/SENSORS/00000007.LIN").c_str(), 0444);

    std::vector<std::string> names;
    pc::dos::FindData found;
    // findfirst fills found and findnext goes on from it, so the same object is passed throughout.
    // Anything but 0 ends the loop.
    for (int r = pc::dos::findfirst("C:\\SENSORS\\*.LIN", found, pc::dos::attr_read_only); r == 0;
         r = pc::dos::findnext(found)) {
        names.push_back(found.name);
        if (names.back() == "00000007.LIN") {
            EXPECT_TRUE(found.attrib & pc::dos::attr_read_only);
        }
    }
    // The host lists a directory in no fixed order, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"00000003.LIN", "00000007.LIN"}));
    EXPECT_EQ(pc::dos::findfirst("C:\\NOWHERE\\*.LIN", found, 0), -1);
}

TEST_F(DriveC, PathsOutsideDriveCAreRefused) {
    EXPECT_EQ(pc::dos::fopen("C:\\..\\escape.txt", "w"), nullptr);
    EXPECT_EQ(pc::dos::fopen("D:\\FILE.TXT", "w"), nullptr);
    // One step down into A and two up end above the root, though the path starts inside the drive.
    EXPECT_EQ(pc::dos::mkdir("C:\\A\\..\\..\\B"), -1);
}

// A host directory tree in memory, so that what drive C makes of a listing
// shows without the host's file system.
class TreeFiles final : public host::DirAccess {
  public:
    // Keyed by host path. In an entry the first flag marks a directory and the second a read-only
    // file. A path that is not in the map reads as an empty directory.
    std::map<std::string, std::vector<host::DirEntry>> dirs;
    // The paths asked for, in order of the calls, for the tests to check.
    std::vector<std::string> listed, made;

    // Gives the name as the tree spells it, or an empty string when nothing matches.
    std::string find_name(const std::string& dir, const std::string& name) override {
        for (const host::DirEntry& e : dirs[dir])
            if (upper(e.name) == upper(name)) return e.name;
        return {};
    }
    bool list(const std::string& dir, std::vector<host::DirEntry>& entries) override {
        listed.push_back(dir);
        entries = dirs[dir];
        return true;
    }
    // Only notes the request; the tree itself never changes.
    bool make_directory(const std::string& path) override {
        made.push_back(path);
        return false;
    }
    std::FILE* open_file(const std::string&, bool) override { return nullptr; }

  private:
    static std::string upper(std::string s) {
        // toupper is undefined for negative values, hence the cast to unsigned char.
        for (char& c : s)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        return s;
    }
};

TEST(DriveCListing, SearchShowsEightThreeNamesInUpperCaseWithTheirAttributes) {
    auto files = std::make_shared<TreeFiles>();
    files->dirs["/c"] = {{"Sensors", true, false, 0}};
    // LongFileName.text is too long for 8.3 and a.b.c has two dots, so no search below may show
    // them. The directory old appears only when directories are asked for.
    files->dirs["/c/Sensors"] = {
        {"00000003.lin", false, false, 120},
        {"Notes.txt", false, true, 7},
        {"LongFileName.text", false, false, 1},
        {"old", true, false, 0},
        {"README", false, false, 3},
        {"a.b.c", false, false, 1},
    };
    pc::MachineConfig config;
    config.drive_c = "/c";
    // The test keeps its own share of files, to read listed and made afterwards.
    config.files = files;
    pc::Machine machine(config);

    struct Case {
        const char* pattern;
        uint8_t attrib;
        std::vector<std::string> names; // name and 'd' / 'r' for its attributes
    } cases[] = {
        {"C:\\SENSORS\\*.*", 0, {"00000003.LIN", "NOTES.TXT r", "README"}},
        {"c:\\sensors\\*.*",
         pc::dos::attr_directory,
         {"00000003.LIN", "NOTES.TXT r", "OLD d", "README"}},
        {"C:\\SENSORS\\*.LIN", 0, {"00000003.LIN"}},
        {"C:\\SENSORS\\NOTES.T?T", 0, {"NOTES.TXT r"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        // Cleared for each case, so the check below sees the listings of this search alone.
        files->listed.clear();
        std::vector<std::string> names;
        pc::dos::FindData found;
        for (int r = pc::dos::findfirst(c.pattern, found, c.attrib); r == 0;
             r = pc::dos::findnext(found)) {
            std::string n = found.name;
            if (found.attrib & pc::dos::attr_directory) n += " d";
            if (found.attrib & pc::dos::attr_read_only) n += " r";
            names.push_back(n);
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.names);
        // One listing serves the whole search: findnext does not go back to the host.
        EXPECT_EQ(files->listed, std::vector<std::string>{"/c/Sensors"})
            << "the host's own spelling";
    }
    // Every loop above ran until a call found nothing more, which closes its search.
    EXPECT_EQ(machine.dos().open_searches(), 0u);
    EXPECT_NE(std::find(files->made.begin(), files->made.end(), "/c"), files->made.end())
        << "drive C is made on first use";
}

} // namespace

namespace {

TEST_F(DriveC, FindHostFileTakesNamesWithoutADriveFromTheRoot) {
    pc::dos::mkdir("C:\\FONTS");
    // Opening for writing and closing at once leaves an empty file, spelled on the host as given
    // here.
    pc::dos::fclose(pc::dos::fopen("C:\\MyFont.bin", "w"));
    pc::dos::fclose(pc::dos::fopen("C:\\FONTS\\Other.bin", "w"));
    struct Case {
        const char* path;
        const char* host; // below drive C, or null: not found
    };
    // Slash and backslash both separate, and a leading one may be left out. The .. case is refused
    // although MyFont.bin does exist in the root.
    const Case cases[] = {
        {"myfont.BIN", "MyFont.bin"},
        {"C:\\MYFONT.BIN", "MyFont.bin"},
        {"\\fonts\\other.bin", "FONTS/Other.bin"},
        {"fonts/Other.bin", "FONTS/Other.bin"},
        {"FONTS", nullptr}, // a directory is no file
        {"none.bin", nullptr},
        {"D:\\MyFont.bin", nullptr},
        {"..\\MyFont.bin", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string host;
        // The result says whether a file was found; host is looked at only if it was.
        ASSERT_EQ(pc::dos::find_host_file(c.path, host), c.host != nullptr);
        if (c.host) {
            EXPECT_EQ(host, root_ + "/drive_c/" + c.host);
        }
    }
}

} // namespace
