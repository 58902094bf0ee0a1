// The non-blocking descriptor loop under the serial endpoints, on a fake
// system-call layer that fails the way real devices do and a pty never
// does: interrupted calls, a full device, short writes, I/O errors, a
// hang-up and a failing poll.
#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <string>
#include <vector>

#include "host/fd_channel.h"

namespace {

// Each call takes the next scripted step; with none left, reads and writes
// find a full or empty device (EAGAIN) and poll finds nothing.
class ScriptedIo final : public host::FdIo {
  public:
    // One scripted outcome, shared by the three scripted calls; each looks only at the fields it
    // needs. `Step{1, 0, "", POLLHUP}` is a poll reporting one ready descriptor that hung up,
    // `Step{-1, EINTR}` an interrupted call of either kind.
    struct Step {
        ssize_t result;        // bytes, or -1
        int error = 0;         // errno with -1
        std::string data = {}; // what a read returns
        short revents = 0;     // what a poll reports
    };
    std::deque<Step> reads, writes, polls;
    // Collects the bytes accepted over all writes, so a test can check both their order and that
    // none was sent twice.
    std::string written;
    // Counts reads, writes and polls, including those that find their queue empty; `close` is not
    // counted.
    int calls = 0;

    // A positive `result` only marks success: the count returned is the length of `data`, cut to
    // the buffer. What does not fit is lost with the step, so keep `data` within the reader's
    // buffer.
    ssize_t read(int, uint8_t* buffer, size_t size) override {
        Step s = next(reads);
        if (s.result > 0) {
            size_t n = std::min(size, s.data.size());
            std::copy(s.data.begin(), s.data.begin() + long(n), buffer);
            return ssize_t(n);
        }
        return s.result;
    }
    // Takes at most `result` bytes, so a step smaller than `size` is a short write and a larger
    // one takes everything offered.
    ssize_t write(int, const uint8_t* data, size_t size) override {
        Step s = next(writes);
        if (s.result > 0) {
            size_t n = std::min(size, size_t(s.result));
            written.append(reinterpret_cast<const char*>(data), n);
            return ssize_t(n);
        }
        return s.result;
    }
    int close(int) override { return 0; }
    int poll(pollfd& p, int) override {
        Step s = next(polls);
        p.revents = s.revents;
        return int(s.result);
    }

  private:
    // Sets `errno` only for a failing step, as a real call does; after a result of 0 it keeps its
    // earlier value.
    Step next(std::deque<Step>& steps) {
        ++calls;
        if (steps.empty()) {
            errno = EAGAIN;
            return Step{-1, EAGAIN};
        }
        Step s = steps.front();
        steps.pop_front();
        if (s.result < 0) errno = s.error;
        return s;
    }
};

using Step = ScriptedIo::Step;
using EmptyRead = host::FdChannel::EmptyRead;

// `io` is declared before `channel` so that it exists when the channel is given it and is
// destroyed after it.
struct Channel {
    ScriptedIo io;
    host::FdChannel channel;
    explicit Channel(EmptyRead empty) : channel(empty, io) { channel.open(7); }
};

} // namespace

namespace {

TEST(FdChannel, ReadTakesEverythingThereAndRetriesInterruptedCalls) {
    Channel c(EmptyRead::no_data);
    // The interruption sits between two pieces of data: a reader that stopped there would return
    // only "abc". After "de" the queue is empty, and the resulting EAGAIN ends the reading without
    // marking the device gone.
    c.io.reads = {Step{3, 0, "abc"}, Step{-1, EINTR}, Step{2, 0, "de"}};
    std::vector<uint8_t> out;
    c.channel.read_available(out);
    EXPECT_EQ(std::string(out.begin(), out.end()), "abcde");
    EXPECT_FALSE(c.channel.gone());
    EXPECT_EQ(c.channel.wait_fd(), 7);
}

TEST(FdChannel, ReadThatFindsNothingOrFailsTellsWhetherTheDeviceIsGone) {
    struct Case {
        const char* name;
        EmptyRead empty;
        // A read of 0 is ambiguous on a terminal, so those cases script a poll to settle it. With
        // `end_of_file` the 0 is final, and no poll is scripted.
        std::deque<Step> reads, polls;
        const char* failure; // empty: still there
    } cases[] = {
        {"raw device at its end", EmptyRead::end_of_file, {Step{0}}, {}, "end of file"},
        {"terminal with nothing now", EmptyRead::no_data, {Step{0}}, {Step{0}}, ""},
        {"terminal hung up", EmptyRead::no_data, {Step{0}}, {Step{1, 0, "", POLLHUP}}, "hung up"},
        {"terminal in error", EmptyRead::no_data, {Step{0}}, {Step{1, 0, "", POLLERR}}, "hung up"},
        {"interrupted poll, nothing there",
         EmptyRead::no_data,
         {Step{0}},
         {Step{-1, EINTR}, Step{0}},
         ""},
        {"failing poll",
         EmptyRead::no_data,
         {Step{0}},
         {Step{-1, EBADF}},
         "poll: Bad file descriptor"},
        {"read error", EmptyRead::no_data, {Step{-1, EIO}}, {}, "read: Input/output error"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Channel c(k.empty);
        c.io.reads = k.reads;
        c.io.polls = k.polls;
        std::vector<uint8_t> out;
        c.channel.read_available(out);
        EXPECT_TRUE(out.empty());
        // Leftover steps would mean the channel gave up early, for example by not repeating the
        // poll after EINTR.
        EXPECT_TRUE(c.io.reads.empty() && c.io.polls.empty()) << "steps left over";
        bool gone = *k.failure != 0;
        EXPECT_EQ(c.channel.gone(), gone);
        EXPECT_EQ(c.channel.failure(), k.failure);
        EXPECT_EQ(c.channel.wait_fd(), gone ? -1 : 7);
        if (gone) {
            // A device that is gone is left alone: no more system calls.
            int calls = c.io.calls;
            c.channel.read_available(out);
            c.channel.write(reinterpret_cast<const uint8_t*>("x"), 1);
            EXPECT_EQ(c.io.calls, calls);
            EXPECT_FALSE(c.channel.output_pending());
        }
    }
}

TEST(FdChannel, OutputTheDeviceDoesNotTakeWaitsForTheNextFlush) {
    Channel c(EmptyRead::no_data);
    // Of "abcdef" the first step takes "ab", the interrupted call is repeated, and the next takes
    // "c". The empty queue then reports a full device, leaving "def" pending.
    c.io.writes = {Step{2}, Step{-1, EINTR}, Step{1}}; // then full
    const std::string text = "abcdef";
    c.channel.write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    EXPECT_EQ(c.io.written, "abc");
    EXPECT_TRUE(c.channel.output_pending());
    c.channel.flush_output(); // still full
    EXPECT_TRUE(c.channel.output_pending());
    // Room for 64 bytes, but only the three pending ones are offered, so "abcdef" completes
    // without a repeat.
    c.io.writes = {Step{64}};
    c.channel.flush_output();
    EXPECT_EQ(c.io.written, text);
    EXPECT_FALSE(c.channel.output_pending());
    EXPECT_FALSE(c.channel.gone());
}

TEST(FdChannel, WriteFailureDropsTheOutputAndSilencesTheChannel) {
    struct Case {
        const char* name;
        Step step;
        const char* failure;
    } cases[] = {
        {"I/O error", Step{-1, EIO}, "write: Input/output error"},
        {"nothing taken", Step{0}, "write: nothing taken"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Channel c(EmptyRead::end_of_file);
        // "x" goes out before the second step fails, so "yz" is still unsent at that moment and
        // must be discarded, not kept for a later flush. A write that returns 0 counts as a
        // failure too, with its own text because no `errno` belongs to it.
        c.io.writes = {Step{1}, k.step};
        c.channel.write(reinterpret_cast<const uint8_t*>("xyz"), 3);
        EXPECT_EQ(c.io.written, "x");
        EXPECT_TRUE(c.channel.gone());
        EXPECT_EQ(c.channel.failure(), k.failure);
        EXPECT_FALSE(c.channel.output_pending());
        EXPECT_EQ(c.channel.wait_fd(), -1);
    }
}

} // namespace
