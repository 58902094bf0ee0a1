// The installed tree: this build installed with `cmake --install` into a
// scratch prefix, and the installed orvical run from a directory of its own
// with a clean environment (no font setting, a fresh home): the option
// summary, and the colour bars drawn with the screen font it finds beside
// itself.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>

#include "graphics/colour_tests.h"
#include "host/png_image.h"
#include "tests/support/command.h"
#include "tests/support/graphics_rig.h"

namespace {

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Installs the build into `dir`/prefix and makes `dir`/work, the directory
// the program runs in, and `dir`/home, its home.
class Installed : public ::testing::Test {
  protected:
    void SetUp() override {
        prefix_ = dir_.file("prefix");
        const test::CommandResult r =
            test::run_command(std::string("'") + ORVICAL_CMAKE_COMMAND + "' --install '" +
                              ORVICAL_BUILD_DIR + "' --prefix '" + prefix_ + "' 2>&1");
        ASSERT_EQ(r.status, 0) << r.out;
        ASSERT_EQ(mkdir(dir_.file("work").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(dir_.file("home").c_str(), 0755), 0);
    }

    // The installed program with `args`, in the work directory, with only
    // the settings given in `env` (and the serial ports other than the
    // simulated COM1 switched off, so that no real device is opened).
    test::CommandResult run(const std::string& env, const std::string& args,
                            const std::string& input_pipe = "") {
        std::string command = "cd '" + dir_.file("work") + "' && " + input_pipe +
                              "env -i PATH=/usr/bin:/bin HOME='" + dir_.file("home") +
                              "' ORVICAL_SIM=model=QS3,port=COM1 ORVICAL_PS2=none";
        for (int n = 2; n <= 8; ++n)
            command += " ORVICAL_COM" + std::to_string(n) + "=none";
        command += " " + env + " '" + prefix_ + "/bin/orvical' " + args + " 2>&1";
        return test::run_command(command);
    }

    test::TempDir dir_;
    std::string prefix_;
};

TEST_F(Installed, ProgramsFontAndManPagesInPlace) {
    for (const char* file : {"bin/orvical", "bin/orvical-sim", "share/orvical/OrvFont.bin",
                             "share/man/man1/orvical.1.gz", "share/man/man1/orvical-sim.1.gz"})
        EXPECT_TRUE(exists(prefix_ + "/" + file)) << file;
    // The installed page is the kept source, gzipped.
    const test::CommandResult page =
        test::run_command("gzip -dc '" + prefix_ + "/share/man/man1/orvical.1.gz' | cmp - '" +
                          ORVICAL_SOURCE_DIR + "/docs/man/orvical.1' 2>&1");
    EXPECT_EQ(page.status, 0) << page.out;
}

TEST_F(Installed, OptionSummaryWithASimulatedController) {
    const test::CommandResult r = run("ORVICAL_DISPLAY=headless", "//", "printf '\\033' | ");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("\nNo command line options, defaults:\n"
                         "COM1, Base 3F8H, IRQ4, 9600 Baud N81\n"
                         "Requested Video mode 000H\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Press any key to continue"), std::string::npos) << r.out;
}

// The names of the colour bars are written in the screen font; the first
// bar's name stands at x = 10 in the bar's text colour.
TEST_F(Installed, ColourBarsFindTheInstalledScreenFont) {
    const std::string shot = dir_.file("bars.png"), script = dir_.file("script");
    std::ofstream(script) << "wait \"Touch Screen Status\" 120000\nkey Alt+T\nkey B\nshot \""
                          << shot << "\"\nkey Esc\nkey Esc\n";
    const auto name_ink = [&](int& ink) {
        std::remove(shot.c_str());
        const test::CommandResult r = run("ORVICAL_SCRIPT='" + script + "'", "", "");
        ASSERT_EQ(r.status, 0) << r.out;
        host::PngImage image;
        std::string error;
        ASSERT_TRUE(host::read_png(shot, image, error)) << error;
        ASSERT_EQ(image.width, 640);
        ASSERT_EQ(image.height, 480);
        const uint8_t text = uint8_t(colour_bar_table[0].text_colour);
        ink = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 10; x < 160; ++x)
                ink += image.indices[size_t(y) * 640 + size_t(x)] == text;
    };
    int ink = 0;
    ASSERT_NO_FATAL_FAILURE(name_ink(ink));
    EXPECT_GT(ink, 20) << "the name of the first bar";

    // Without the installed font the same screen has no names: the ink
    // above came from the font found beside the program.
    if (exists(std::string(ORVICAL_CONFIGURED_DATADIR) + "/OrvFont.bin"))
        GTEST_SKIP() << "a screen font is installed in " << ORVICAL_CONFIGURED_DATADIR;
    ASSERT_EQ(std::remove((prefix_ + "/share/orvical/OrvFont.bin").c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(name_ink(ink));
    EXPECT_EQ(ink, 0);
}

} // namespace
