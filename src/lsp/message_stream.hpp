// JSON-RPC messages over a byte stream with Content-Length framing: a
// reader that survives any input (a frame it cannot use is reported and
// skipped, and reading goes on at the next header), and a writer thread
// that sends messages in order.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace zelt::lsp {

// Messages nest a few levels; deeper text is refused before parsing, so
// that no message can exhaust the parser's stack.
inline constexpr int max_message_depth = 64;

// The header that frames a message body of `size` bytes.
std::string frame_header(std::size_t size);
// A message body with its header, as it goes over the stream.
std::string framed(std::string_view body);

class message_reader {
public:
    static constexpr std::size_t default_max_content = 256u * 1024 * 1024;

    explicit message_reader(int fd, std::size_t max_content = default_max_content);

    enum class status { message, bad_frame, end };
    struct frame {
        status kind = status::end;
        std::string body;   // the message's content
        std::string error;  // what was wrong with a bad frame
    };
    // Blocks until a frame is complete or the input ends. `keep_going` is
    // asked while waiting; false ends the reading as at the end of input.
    frame next(const std::function<bool()>& keep_going = {});

    // Frames from bytes in memory (for tests): feeds them, then the end.
    static message_reader from_bytes(std::string bytes);

private:
    bool fill(const std::function<bool()>& keep_going);  // false at the end of input
    // Drops bytes up to the next header that can begin a frame.
    void resynchronise(std::size_t from);

    int fd_;
    std::size_t max_content_;
    std::string buffer_;
    std::size_t start_ = 0;
    std::size_t skip_ = 0;    // bytes of a refused message still to drop
    bool searching_ = false;  // dropping bytes up to the next Content-Length
    bool ended_ = false;
};

// Sends messages on its own thread, so that no worker waits for the
// client to read. publish() replaces a message of the same key that is
// still waiting, so the queue never holds more than one diagnostics
// notification per document.
class message_writer {
public:
    explicit message_writer(int fd, std::size_t max_queued_bytes = 64u * 1024 * 1024);
    ~message_writer();
    message_writer(const message_writer&) = delete;
    message_writer& operator=(const message_writer&) = delete;

    // Queues a message; waits while the queue is over its bound.
    void send(std::string body);
    // Queues a message, replacing a waiting one of the same key; never waits.
    void publish(const std::string& key, std::string body);
    // Sends what is queued (until the output fails) and stops the thread.
    void finish();
    bool failed() const;

private:
    struct entry {
        std::string key;
        std::string body;
    };
    void run();
    bool write_all(const std::string& bytes);

    int fd_;
    std::size_t max_queued_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<entry> queue_;
    std::size_t queued_bytes_ = 0;
    bool failed_ = false;
    bool finishing_ = false;
    bool busy_ = false;                   // a message is being written
    std::atomic<bool> abandoned_{false};  // finish() gave up waiting for the client
    std::thread thread_;
};

}  // namespace zelt::lsp
