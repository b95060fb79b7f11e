// Content-Length framing: good frames in any split, and every kind of bad
// frame skipped with reading going on at the next header.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <thread>

#include "lsp/message_stream.hpp"

namespace zelt::lsp {
namespace {

// What the reader makes of the bytes: bodies, "!" for a bad frame.
std::vector<std::string> frames(std::string bytes) {
    message_reader r = message_reader::from_bytes(std::move(bytes));
    std::vector<std::string> out;
    for (int guard = 0; guard < 100; ++guard) {
        message_reader::frame f = r.next();
        if (f.kind == message_reader::status::end) break;
        out.push_back(f.kind == message_reader::status::message ? f.body : "!");
    }
    return out;
}

TEST(MessageStream, FramesAndTheirFaults) {
    using v = std::vector<std::string>;
    struct row {
        const char* what;
        std::string bytes;
        v expected;
    } rows[] = {
        {"two frames", framed("{}") + framed("[1]"), v{"{}", "[1]"}},
        {"other headers and bare LF", "Content-Type: x\r\ncontent-length:  2\n\n{}", v{"{}"}},
        {"no Content-Length", "Content-Type: x\r\n\r\n{\"a\":1}" + framed("{}"), v{"!", "{}"}},
        {"length not a number", "Content-Length: 1x\r\n\r\n{}" + framed("{}"), v{"!", "{}"}},
        {"garbage before a header", "garbage\r\n" + framed("{}"), v{"{}"}},
        {"input ends inside a message", "Content-Length: 10\r\n\r\n{}", v{"!"}},
        {"input ends inside a header", "Content-Len", v{"!"}},
        {"empty input", "", v{}},
        {"an empty body", framed(""), v{""}},
    };
    for (const row& r : rows) EXPECT_EQ(frames(r.bytes), r.expected) << r.what;
}

TEST(MessageStream, AnOversizedMessageIsDroppedAndReadingGoesOn) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::thread writer([&] {
        std::string big(5000, 'x');
        std::string bytes = "Content-Length: 5000\r\n\r\n" + big + framed("{}");
        (void)!::write(fds[1], bytes.data(), bytes.size());
        ::close(fds[1]);
    });
    message_reader r(fds[0], 1000);
    message_reader::frame first = r.next();
    EXPECT_EQ(first.kind, message_reader::status::bad_frame);
    EXPECT_NE(first.error.find("5000 bytes"), std::string::npos) << first.error;
    message_reader::frame second = r.next();
    EXPECT_EQ(second.kind, message_reader::status::message);
    EXPECT_EQ(second.body, "{}");
    EXPECT_EQ(r.next().kind, message_reader::status::end);
    writer.join();
    ::close(fds[0]);
}

TEST(MessageStream, WriterKeepsOrderAndOnlyTheNewestPublishOfAKey) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::string all;
    {
        message_writer w(fds[1]);
        // More than a pipe holds: the writer is busy with it until the
        // reader starts, so the rest waits in the queue.
        std::string first(200000, 'a');
        w.send(first);
        w.publish("doc", "old");
        w.publish("doc", "new");
        w.send("b");
        w.publish("other", "c");
        std::thread reader([&] {
            char buffer[65536];
            ssize_t n;
            while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) all.append(buffer, static_cast<std::size_t>(n));
        });
        w.finish();
        ::close(fds[1]);
        reader.join();
    }
    ::close(fds[0]);
    std::vector<std::string> got = frames(all);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].size(), 200000u);
    EXPECT_EQ(got[1], "new");
    EXPECT_EQ(got[2], "b");
    EXPECT_EQ(got[3], "c");
}

TEST(MessageStream, AWriterWhoseReaderIsGoneFailsQuietly) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    message_writer w(fds[1]);
    w.send("a");
    for (int i = 0; i < 200 && !w.failed(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(w.failed());
    w.send("b");  // does not wait, does not end the process
    w.finish();
    ::close(fds[1]);
}

}  // namespace
}  // namespace zelt::lsp
