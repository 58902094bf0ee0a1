// BIOS keyboard services (INT 16h) on a 15-key buffer that the display
// fills, and the answers given in place of a user who is not there.
//
//   AH = 00h/10h  read a key (waits)   01h/11h  key status: ZF clear and the
//   key in AX when one is waiting      02h/12h  shift flags (none held)
//
// A wait of the interface for an answer (begin_question .. end_question,
// pc::AnswerWait) or a blocking read is a question. When the display says
// no input is left, a question gets the invented key (Escape) instead; the
// same question asking again, or more than 200 invented answers in a run,
// ends the run with a message naming the question. Polls outside a question
// never see an invented key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "host/display.h"
#include "pc/pc.h"

namespace pc {

class Machine;

class BiosKeyboard {
  public:
    static constexpr size_t buffer_keys = 15;
    static constexpr unsigned invented_answer_limit = 200;

    // What the keyboard needs of the machine it is part of.
    class Waits {
      public:
        virtual ~Waits() = default;
        // One poll of a wait (pc::idle).
        virtual void wait() = 0;
        // Ends the run with `message`: nobody is left to answer.
        [[noreturn]] virtual void no_answer(const std::string& message) = 0;
    };

    // The wait for an answer now in progress: its text and a serial number
    // that tells one wait from the next.
    struct Question {
        const char* text = nullptr;
        uint64_t serial = 0;
    };

    // `display` tells when input is used up (none: nobody ever answers);
    // `invented_key` is the BIOS key word a question gets then.
    BiosKeyboard(Waits& waits, const host::Display* display, uint16_t invented_key);
    BiosKeyboard(const BiosKeyboard&) = delete;
    BiosKeyboard& operator=(const BiosKeyboard&) = delete;

    // Takes INT 16h of `machine`.
    void install(Machine& machine);
    void service(Regs& r);

    bool push_key(uint16_t bios_key); // false when the buffer is full
    size_t keys_buffered() const { return keys_.size(); }

    Question begin_question(const char* text);
    void end_question(Question previous) { question_ = previous; }
    const char* question() const { return question_.text; }
    // Keys given to questions because no input was left.
    unsigned invented_answers() const { return invented_answers_; }

    // The machine calls this at every poll of a wait, wherever it comes
    // from, so that a key-status call knows whether one came since the last.
    void note_wait() { waited_since_status_ = true; }

  private:
    bool invent_answer();
    void read_key(Regs& r);
    void key_status(Regs& r);

    Waits& waits_;
    const host::Display* display_;
    uint16_t invented_key_;
    std::deque<uint16_t> keys_;
    Question question_;
    uint64_t question_serial_ = 0;
    uint64_t last_invented_serial_ = 0;
    unsigned invented_answers_ = 0;
    bool waited_since_status_ = true; // a wait came since the last empty status call
};

} // namespace pc
