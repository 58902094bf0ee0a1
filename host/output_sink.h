// Where the run's standard output and its error messages go: the process's
// descriptors 1 and 2, or a capture that tests read back.
#pragma once

#include <cstddef>
#include <string>

namespace host {

class OutputSink {
  public:
    virtual ~OutputSink() = default;
    // Standard output (the program's help, summaries and quiet-mode lines).
    virtual void out(const char* text, size_t length) = 0;
    // Standard error (why a run ended early).
    virtual void err(const char* text, size_t length) = 0;
};

// Descriptors 1 and 2. A descriptor that is gone takes nothing; there is
// nobody left to tell.
class StandardOutput final : public OutputSink {
  public:
    void out(const char* text, size_t length) override;
    void err(const char* text, size_t length) override;
};

// Keeps everything written, in order, per stream.
class CapturedOutput final : public OutputSink {
  public:
    void out(const char* text, size_t length) override { out_.append(text, length); }
    void err(const char* text, size_t length) override { err_.append(text, length); }
    const std::string& out_text() const { return out_; }
    const std::string& err_text() const { return err_; }

  private:
    std::string out_;
    std::string err_;
};

} // namespace host
