#include "pc/bios_keyboard.h"

#include "pc/machine.h"

namespace pc {

BiosKeyboard::BiosKeyboard(Waits& waits, const host::Display* display, uint16_t invented_key)
    : waits_(waits), display_(display), invented_key_(invented_key) {}

void BiosKeyboard::install(Machine& machine) {
    machine.set_service(0x16, [this](Regs& r) { service(r); });
}

bool BiosKeyboard::push_key(uint16_t bios_key) {
    if (keys_.size() >= buffer_keys) return false;
    keys_.push_back(bios_key);
    return true;
}

BiosKeyboard::Question BiosKeyboard::begin_question(const char* text) {
    Question previous = question_;
    question_ = Question{text, ++question_serial_};
    return previous;
}

bool BiosKeyboard::invent_answer() {
    // Nobody is left to answer: give the wait the invented key. A wait that
    // comes back for another answer did not take it and would wait for ever.
    if (!question_.text) return false;
    if (display_ && !display_->input_exhausted()) return false;
    if (last_invented_serial_ == question_.serial || ++invented_answers_ > invented_answer_limit)
        waits_.no_answer(std::string("No input left to answer ") + question_.text +
                         "; the run ends here.");
    last_invented_serial_ = question_.serial;
    keys_.push_back(invented_key_);
    return true;
}

void BiosKeyboard::read_key(Regs& r) {
    // A blocking read is a question in itself when no wait has said what it
    // asks.
    bool own = question_.text == nullptr;
    Question previous{};
    if (own) previous = begin_question("a key press");
    while (keys_.empty()) {
        if (invent_answer()) break;
        waits_.wait();
    }
    if (own) end_question(previous);
    r.ax = keys_.front();
    keys_.pop_front();
}

void BiosKeyboard::key_status(Regs& r) {
    // A look at the keyboard between other waits does not move time; a
    // second look with no wait in between is a wait for a key, and is one.
    if (keys_.empty()) {
        if (!waited_since_status_) waits_.wait();
        waited_since_status_ = false;
    }
    if (keys_.empty()) invent_answer();
    r.zero = keys_.empty();
    if (!r.zero) r.ax = keys_.front();
}

void BiosKeyboard::service(Regs& r) {
    switch (r.ah()) {
    case 0x00:
    case 0x10:
        read_key(r);
        break;
    case 0x01:
    case 0x11:
        key_status(r);
        break;
    case 0x02:
    case 0x12:
        r.set_al(0);
        break;
    default:
        break;
    }
}

} // namespace pc
