// The keyboard BIOS on its own: a display that says whether input is left,
// and a stand-in for the machine's waits, no machine around it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "pc/bios_keyboard.h"

namespace {

// A key word holds the scan code in its high byte and the character in its low byte.
constexpr uint16_t escape = 0x011B;

// Starts out exhausted, so an empty read gets an invented answer; tests that want real waiting
// clear the flag first.
class InputLeftDisplay final : public host::Display {
  public:
    bool open(std::string&) override { return true; }
    void refresh(const host::TextScreen&) override {}
    void close() override {}
    void read_input(uint64_t, host::InputSink&) override {}
    bool input_exhausted() const override { return exhausted; }
    bool exhausted = true;
};

struct RunEnded {
    std::string message;
};

class FakeWaits final : public pc::BiosKeyboard::Waits {
  public:
    void wait() override {
        ++waits;
        // Runs after the count goes up, so the callback can tell from `waits` which wait it is in.
        if (on_wait) on_wait();
    }
    // This must not return, so the test leaves by an exception that carries the message out.
    [[noreturn]] void no_answer(const std::string& message) override { throw RunEnded{message}; }
    int waits = 0;
    std::function<void()> on_wait;
};

class BiosKeyboardTest : public testing::Test {
  protected:
    InputLeftDisplay display_;
    FakeWaits waits_;
    // Built from the two members above, which therefore have to be declared before it.
    pc::BiosKeyboard keyboard_{waits_, &display_, escape};

    uint16_t read_key() {
        pc::Regs r;
        r.ax = 0x0000;
        keyboard_.service(r);
        return r.ax;
    }
    // Key status: the key waiting, or 0 when none.
    uint16_t status() {
        pc::Regs r;
        r.ax = 0x0100;
        keyboard_.service(r);
        return r.zero ? 0 : r.ax;
    }
};

TEST_F(BiosKeyboardTest, KeysComeOutInOrderAndTheBufferHoldsFifteen) {
    // The sixteenth push is refused. Reading back 1 to 15 below shows that it did not push out the
    // oldest key.
    for (uint16_t k = 1; k <= 16; ++k)
        EXPECT_EQ(keyboard_.push_key(k), k <= pc::BiosKeyboard::buffer_keys) << k;
    EXPECT_EQ(status(), 1) << "status shows the key without taking it";
    for (uint16_t k = 1; k <= 15; ++k)
        EXPECT_EQ(read_key(), k);
    EXPECT_EQ(keyboard_.keys_buffered(), 0u);
    EXPECT_EQ(waits_.waits, 0);
}

TEST_F(BiosKeyboardTest, ReadWaitsWhileSomeoneIsLeftToAnswer) {
    display_.exhausted = false;
    waits_.on_wait = [this] {
        if (waits_.waits == 3) keyboard_.push_key(0x1C0D);
    };
    EXPECT_EQ(read_key(), 0x1C0D);
    EXPECT_EQ(waits_.waits, 3);
    EXPECT_EQ(keyboard_.invented_answers(), 0u);
}

TEST_F(BiosKeyboardTest, QuestionGetsEscapeOnceAndAskingAgainEndsTheRun) {
    EXPECT_EQ(read_key(), escape) << "a bare read is its own question";
    pc::BiosKeyboard::Question outer = keyboard_.begin_question("the colour question");
    // Status inside a question invents the key and leaves it waiting, and the read then takes that
    // same key. That is why the count is 2 and not 3.
    EXPECT_EQ(status(), escape);
    EXPECT_EQ(read_key(), escape);
    EXPECT_EQ(keyboard_.invented_answers(), 2u);
    try {
        read_key();
        FAIL() << "the same question got a second invented answer";
    } catch (const RunEnded& e) {
        EXPECT_NE(e.message.find("the colour question"), std::string::npos) << e.message;
    }
    // Handing back what begin_question returned restores the state before it, here no question at
    // all.
    keyboard_.end_question(outer);
    EXPECT_EQ(keyboard_.question(), nullptr);
}

TEST_F(BiosKeyboardTest, EachNewQuestionGetsAnAnswerUpToTheLimit) {
    for (unsigned i = 1; i <= pc::BiosKeyboard::invented_answer_limit; ++i) {
        pc::BiosKeyboard::Question previous = keyboard_.begin_question("a menu");
        ASSERT_EQ(read_key(), escape) << i;
        keyboard_.end_question(previous);
    }
    // A fresh question, so the refusal can only come from the total and not from asking the same
    // one twice.
    keyboard_.begin_question("a menu");
    EXPECT_THROW(read_key(), RunEnded) << "one invented answer past the limit";
}

TEST_F(BiosKeyboardTest, StatusOutsideAQuestionNeverSeesAnInventedKey) {
    // The display is exhausted here, yet with no question open the status reports no key and
    // invents none.
    EXPECT_EQ(status(), 0);
    EXPECT_EQ(keyboard_.keys_buffered(), 0u);
    EXPECT_EQ(keyboard_.invented_answers(), 0u);
}

TEST_F(BiosKeyboardTest, SecondEmptyStatusWithNoWaitBetweenIsItselfAWait) {
    display_.exhausted = false;
    // An empty status waits only if another came before it with no wait between. The note_wait
    // call below makes the third look free again, and the fourth and fifth bring the count to 3.
    status();
    EXPECT_EQ(waits_.waits, 0) << "a look between other waits does not wait";
    status();
    EXPECT_EQ(waits_.waits, 1);
    keyboard_.note_wait(); // the program waited elsewhere
    status();
    EXPECT_EQ(waits_.waits, 1);
    status();
    status();
    EXPECT_EQ(waits_.waits, 3);
}

} // namespace
