#include "lsp/message_stream.hpp"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "util/text.hpp"

namespace zelt::lsp {

namespace {

constexpr std::size_t max_header_bytes = 64 * 1024;
constexpr std::size_t read_chunk = 64 * 1024;
constexpr std::string_view length_header = "content-length";

// Position of `word` in `text` from `from`, without regard to case.
std::size_t find_caseless(const std::string& text, std::string_view word, std::size_t from) {
    if (word.empty() || text.size() < word.size()) return std::string::npos;
    for (std::size_t i = from; i + word.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < word.size() && ascii_lower(text[i + k]) == word[k]) ++k;
        if (k == word.size()) return i;
    }
    return std::string::npos;
}

// The end of the header block starting at `from` and the length of its
// closing blank line; npos when it is not complete yet.
std::size_t header_end(const std::string& text, std::size_t from, std::size_t& separator) {
    std::size_t crlf = text.find("\r\n\r\n", from);
    std::size_t lf = text.find("\n\n", from);
    if (crlf != std::string::npos && (lf == std::string::npos || crlf <= lf)) {
        separator = 4;
        return crlf;
    }
    separator = 2;
    return lf;
}

}  // namespace

std::string frame_header(std::size_t size) { return "Content-Length: " + std::to_string(size) + "\r\n\r\n"; }

std::string framed(std::string_view body) { return frame_header(body.size()).append(body); }

message_reader::message_reader(int fd, std::size_t max_content) : fd_(fd), max_content_(max_content) {}

message_reader message_reader::from_bytes(std::string bytes) {
    message_reader r(-1);
    r.buffer_ = std::move(bytes);
    r.ended_ = true;
    return r;
}

bool message_reader::fill(const std::function<bool()>& keep_going) {
    if (ended_ || fd_ < 0) return false;
    for (;;) {
        if (keep_going && !keep_going()) return false;
        pollfd p{fd_, POLLIN, 0};
        int ready = ::poll(&p, 1, 250);
        if (ready < 0) {
            if (errno == EINTR) continue;
            ended_ = true;
            return false;
        }
        if (ready == 0) continue;
        // Compact before growing: what was read is never kept.
        if (start_ > 0 && (start_ >= buffer_.size() / 2 || start_ > 1024 * 1024)) {
            buffer_.erase(0, start_);
            start_ = 0;
        }
        std::size_t old = buffer_.size();
        buffer_.resize(old + read_chunk);
        ssize_t n = ::read(fd_, buffer_.data() + old, read_chunk);
        if (n < 0) {
            buffer_.resize(old);
            if (errno == EINTR || errno == EAGAIN) continue;
            ended_ = true;
            return false;
        }
        buffer_.resize(old + static_cast<std::size_t>(n));
        if (n == 0) {
            ended_ = true;
            return false;
        }
        return true;
    }
}

void message_reader::resynchronise(std::size_t from) {
    std::size_t next = find_caseless(buffer_, length_header, from);
    if (next != std::string::npos) {
        start_ = next;
        searching_ = false;
    } else {
        // Keep what could be the beginning of the next header, and look on
        // once more has been read.
        start_ = std::max(from, buffer_.size() > length_header.size() ? buffer_.size() - length_header.size() : 0);
        start_ = std::min(start_, buffer_.size());
        searching_ = true;
    }
}

message_reader::frame message_reader::next(const std::function<bool()>& keep_going) {
    for (;;) {
        // The rest of a refused message.
        while (skip_ > 0) {
            std::size_t available = buffer_.size() - start_;
            std::size_t n = std::min(skip_, available);
            start_ += n;
            skip_ -= n;
            if (skip_ > 0) {
                buffer_.clear();
                start_ = 0;
                if (!fill(keep_going)) return {};
            }
        }
        if (searching_) {
            resynchronise(start_);
            if (searching_) {
                if (!fill(keep_going)) {
                    buffer_.clear();
                    start_ = 0;
                    return {};
                }
                continue;
            }
        }
        std::size_t separator = 0;
        std::size_t end = header_end(buffer_, start_, separator);
        if (end == std::string::npos) {
            if (buffer_.size() - start_ > max_header_bytes) {
                std::size_t from = start_ + 1;
                resynchronise(from);
                return {status::bad_frame, {}, "a header longer than 64 KiB, or bytes that are no header"};
            }
            if (!fill(keep_going)) {
                bool rest = trim(std::string_view(buffer_).substr(start_)).size() > 0;
                buffer_.clear();
                start_ = 0;
                if (rest) return {status::bad_frame, {}, "the input ended inside a header"};
                return {};
            }
            continue;
        }

        // The header lines; only Content-Length matters.
        std::string_view block(buffer_.data() + start_, end - start_);
        std::size_t body_start = end + separator;
        bool have_length = false, bad_length = false;
        std::size_t length = 0;
        while (!block.empty()) {
            std::size_t nl = block.find('\n');
            std::string_view line = block.substr(0, nl);
            block = nl == std::string_view::npos ? std::string_view() : block.substr(nl + 1);
            std::size_t colon = line.find(':');
            if (colon == std::string_view::npos) continue;
            if (ascii_lower(trim(line.substr(0, colon))) != length_header) continue;
            std::string_view value = trim(line.substr(colon + 1));
            bad_length = value.empty() || value.size() > 18 ||
                         value.find_first_not_of("0123456789") != std::string_view::npos;
            if (!bad_length) {
                length = 0;
                for (char c : value) length = length * 10 + static_cast<std::size_t>(c - '0');
                have_length = true;
            }
        }
        if (!have_length) {
            resynchronise(body_start);
            return {status::bad_frame, {},
                    bad_length ? "a Content-Length that is not a number" : "a header without Content-Length"};
        }
        if (length > max_content_) {
            start_ = body_start;
            skip_ = length;
            return {status::bad_frame, {},
                    "a message of " + std::to_string(length) + " bytes, more than the " +
                        std::to_string(max_content_) + " accepted"};
        }
        // fill() may move the unread bytes to the front of the buffer.
        std::size_t body_offset = body_start - start_;
        while (buffer_.size() - (start_ + body_offset) < length) {
            if (!fill(keep_going)) {
                buffer_.clear();
                start_ = 0;
                return {status::bad_frame, {}, "the input ended inside a message"};
            }
        }
        body_start = start_ + body_offset;
        frame f{status::message, buffer_.substr(body_start, length), {}};
        start_ = body_start + length;
        return f;
    }
}

// ------------------------------------------------------------------ writer

message_writer::message_writer(int fd, std::size_t max_queued_bytes) : fd_(fd), max_queued_(max_queued_bytes) {
    thread_ = std::thread([this] { run(); });
}

message_writer::~message_writer() { finish(); }

void message_writer::send(std::string body) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return failed_ || finishing_ || queued_bytes_ < max_queued_; });
    if (failed_ || finishing_) return;
    queued_bytes_ += body.size();
    queue_.push_back({std::string(), std::move(body)});
    changed_.notify_all();
}

void message_writer::publish(const std::string& key, std::string body) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failed_ || finishing_) return;
    for (auto it = queue_.rbegin(); it != queue_.rend(); ++it) {
        if (it->key == key) {
            queued_bytes_ = queued_bytes_ - it->body.size() + body.size();
            it->body = std::move(body);
            return;
        }
    }
    queued_bytes_ += body.size();
    queue_.push_back({key, std::move(body)});
    changed_.notify_all();
}

void message_writer::finish() {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        finishing_ = true;
        changed_.notify_all();
        // What is queued goes out, unless the client has stopped reading.
        changed_.wait_for(lock, std::chrono::seconds(1), [&] { return failed_ || (queue_.empty() && !busy_); });
    }
    abandoned_.store(true);
    if (thread_.joinable()) thread_.join();
}

bool message_writer::failed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failed_;
}

bool message_writer::write_all(const std::string& bytes) {
    // Small writes once the output can take them: a client that stops
    // reading never holds the writer in a write it cannot leave.
    std::size_t done = 0;
    while (done < bytes.size()) {
        if (abandoned_.load()) return false;
        pollfd p{fd_, POLLOUT, 0};
        int ready = ::poll(&p, 1, 250);
        if (ready < 0 && errno != EINTR) return false;
        if (ready <= 0) continue;
        if (p.revents & (POLLERR | POLLNVAL)) return false;
        std::size_t chunk = std::min<std::size_t>(bytes.size() - done, PIPE_BUF);
        ssize_t n = ::write(fd_, bytes.data() + done, chunk);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void message_writer::run() {
    // A client that closed its end makes the write fail, not the process end.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);

    for (;;) {
        entry e;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return !queue_.empty() || finishing_; });
            if (queue_.empty()) return;
            e = std::move(queue_.front());
            queue_.pop_front();
            busy_ = true;
            // The message leaves the queue's bound once it is taken.
            queued_bytes_ -= e.body.size();
            changed_.notify_all();
        }
        bool ok = write_all(frame_header(e.body.size())) && write_all(e.body);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            busy_ = false;
            changed_.notify_all();
        }
        if (!ok) {
            std::lock_guard<std::mutex> lock(mutex_);
            failed_ = true;
            queue_.clear();
            queued_bytes_ = 0;
            changed_.notify_all();
            return;
        }
    }
}

}  // namespace zelt::lsp
