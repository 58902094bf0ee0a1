// The DOS run-time's own state on its own: a capturing output and a drive
// C that is never touched, no machine around it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pc/dos.h"
#include "pc/dos_runtime.h"
#include "tests/support/graphics_rig.h"

namespace {

// Finds, lists, makes and opens nothing, so a test that came to depend on drive C would fail.
class NoFiles final : public host::DirAccess {
  public:
    std::string find_name(const std::string&, const std::string&) override { return {}; }
    bool list(const std::string&, std::vector<host::DirEntry>&) override { return false; }
    bool make_directory(const std::string&) override { return false; }
    std::FILE* open_file(const std::string&, bool) override { return nullptr; }
};

// The handlers are lambdas without captures, so they reach this log and the run-time through
// globals. The fixture sets both afresh for each test.
std::string order;
pc::DosRuntime* runtime = nullptr;

class DosRuntimeTest : public testing::Test {
  protected:
    DosRuntimeTest() {
        order.clear();
        runtime = &dos_;
    }
    ~DosRuntimeTest() override { runtime = nullptr; }
    // exit's status, or -1 when it did not throw ProgramExit.
    int exit_status(int status) {
        // exit leaves by throwing, which lets a test go on after it and read the status.
        try {
            dos_.exit(status);
        } catch (const pc::ProgramExit& e) {
            return e.status;
        }
        return -1;
    }
    // output_ and files_ stand before dos_, which is built from them: members are made in this
    // order and destroyed in reverse.
    host::CapturedOutput output_;
    NoFiles files_;
    pc::DosRuntime dos_{output_, files_, "/nowhere"};
};

TEST_F(DosRuntimeTest, ExitRunsTheHandlersLastFirstAndOnlyOnce) {
    EXPECT_EQ(dos_.atexit([] { order += "a"; }), 0);
    EXPECT_EQ(dos_.atexit([] {
        order += "b";
        // This throws out of the handler and through the outer exit(3), so the status is 9 and the
        // handler that adds "a" is never reached.
        runtime->exit(9); // an exit from a handler runs no handler again
    }),
              0);
    EXPECT_EQ(dos_.atexit([] { order += "c"; }), 0);
    EXPECT_EQ(exit_status(3), 9) << "the handler's own exit ends the run";
    EXPECT_EQ(order, "cb");
    // A later exit finds no handler left to run, not even the one skipped before.
    EXPECT_EQ(exit_status(4), 4);
    EXPECT_EQ(order, "cb");
}

TEST_F(DosRuntimeTest, ThirtyTwoExitHandlersAtMost) {
    for (size_t i = 0; i < pc::DosRuntime::exit_handler_slots; ++i)
        ASSERT_EQ(dos_.atexit([] { order += "x"; }), 0) << i;
    // With every slot taken the handler is turned down, and no y appears in the order below.
    EXPECT_EQ(dos_.atexit([] { order += "y"; }), -1);
    exit_status(0);
    EXPECT_EQ(order, std::string(pc::DosRuntime::exit_handler_slots, 'x'));
}

TEST_F(DosRuntimeTest, HeldStandardOutputComesThroughInOrderWhenLetGo) {
    dos_.write_stdout("one ", 4);
    dos_.hold_stdout(true);
    dos_.write_stdout("two ", 4);
    dos_.write_stdout("three", 5);
    // Text written while output is held stays back; letting go sends it on before anything written
    // later.
    EXPECT_EQ(output_.out_text(), "one ");
    dos_.hold_stdout(false);
    EXPECT_EQ(output_.out_text(), "one two three");
    dos_.write_stdout("!", 1);
    EXPECT_EQ(output_.out_text(), "one two three!");
    EXPECT_EQ(output_.err_text(), "");
}

TEST_F(DosRuntimeTest, SearchesAreIndependentAndEndAfterTheirLastEntry) {
    auto entry = [](const char* name) {
        pc::dos::FindData f;
        std::snprintf(f.name, sizeof f.name, "%s", name);
        return f;
    };
    // A search starts with its whole list of results, and the handle returned picks that list in
    // next_found.
    int first = dos_.start_search({entry("A.LIN"), entry("B.LIN")});
    int second = dos_.start_search({entry("X.TXT")});
    EXPECT_NE(first, second);
    pc::dos::FindData found;
    ASSERT_TRUE(dos_.next_found(first, found));
    EXPECT_STREQ(found.name, "A.LIN");
    // The handle comes back in the entry too, so a caller can go on with the entry alone.
    EXPECT_EQ(found.handle, first);
    ASSERT_TRUE(dos_.next_found(second, found));
    EXPECT_STREQ(found.name, "X.TXT");
    ASSERT_TRUE(dos_.next_found(first, found));
    EXPECT_STREQ(found.name, "B.LIN");
    EXPECT_FALSE(dos_.next_found(first, found));
    EXPECT_FALSE(dos_.next_found(second, found));
    EXPECT_EQ(dos_.open_searches(), 0u) << "ended searches are forgotten";
    // The handle of an ended search just finds nothing again.
    EXPECT_FALSE(dos_.next_found(first, found));
}

} // namespace

namespace {

TEST(DosConsole, GetchGivesAKeyWithoutACharacterAsZeroThenItsScanCode) {
    test::GraphicsRig::Options o;
    o.script = "key Ins\nkey a\nkey F1\n";
    test::GraphicsRig rig(o);
    std::vector<int> got;
    rig.run([&] {
        // Five calls for three keys: Ins and F1 take two each, a takes one.
        for (int i = 0; i < 5; ++i)
            got.push_back(pc::dos::getch());
    });
    EXPECT_EQ(got, (std::vector<int>{0, 0x52, 'a', 0, 0x3B}));
}

} // namespace
