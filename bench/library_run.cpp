// The whole-library benchmark: generates a local host with members of
// 1 000, 10 000 and 100 000 lines and a library of 2 000 members, then
// measures
//   - lines per second per core of one member's run in this process, with
//     the listing off and with the source listing and the cross-reference,
//     and of reading the member's bytes alone;
//   - the library through `zelt verify --jobs N` for N from 1 to 8 (and the
//     cores of the machine): lines per second per core and the speed-up;
//   - the peak memory of a `zelt verify` child per source line;
// and prints the figures as a Markdown table with the targets they are held
// against. Usage: zelt_library_bench [--zelt PATH] [--members N]
// [--average-lines N] [--max-jobs N] [--keep DIR]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "driver/available_cores.hpp"
#include "driver/driver.hpp"
#include "driver/verify_options.hpp"
#include "host/host_config.hpp"
#include "library_generator.hpp"
#include "report/message_catalog.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using zelt::bench::generated_library;

struct options {
    std::string zelt = ZELT_BINARY;
    uint32_t members = 2000;
    uint32_t average_lines = 1000;
    unsigned max_jobs = 8;
    std::string keep;  // generate here and keep it
    std::vector<std::string> real;  // real source libraries to verify as well
};

double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double wall_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The best of several repetitions (at least `reps`, and until `budget`
// seconds of CPU have gone by), in CPU seconds of this thread.
template <typename Work>
double best_cpu(Work work, int reps = 3, double budget = 1.0) {
    double best = 1e300, spent = 0;
    for (int i = 0; i < reps || (spent < budget && i < 50); ++i) {
        double start = thread_seconds();
        work();
        double t = thread_seconds() - start;
        spent += t;
        best = std::min(best, t);
    }
    return best;
}

struct child_result {
    int status = -1;
    double wall = 0;
    double cpu = 0;       // user and system, seconds
    long max_rss_kb = 0;
};

// Starts `zelt` with `args` (its output thrown away), events files in a
// fresh folder, and waits for it.
child_result spawn_and_wait(const std::string& zelt, const std::vector<std::string>& args, const std::string& events_dir,
                            const std::string& errors = "/dev/null") {
    std::error_code ec;
    fs::remove_all(events_dir, ec);
    fs::create_directories(events_dir, ec);
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "VORNTMPDIR=", 11) != 0) env_text.push_back(*e);
    env_text.push_back("VORNTMPDIR=" + events_dir);
    std::vector<char*> env;
    for (std::string& s : env_text) env.push_back(s.data());
    env.push_back(nullptr);
    std::vector<std::string> argv_text{zelt};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : argv_text) argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    child_result r;
    double start = wall_seconds();
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, zelt.c_str(), &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return r;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return r;
    r.wall = wall_seconds() - start;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    r.max_rss_kb = usage.ru_maxrss;
    return r;
}

// The children are started by a small process forked before anything is
// generated: a child's peak memory counts the memory of whoever started it,
// and this process holds the generated members.
class spawner {
public:
    spawner() {
        int to[2], from[2];
        if (pipe(to) != 0 || pipe(from) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(to[1]);
            close(from[0]);
            serve(to[0], from[1]);
            _exit(0);
        }
        close(to[0]);
        close(from[1]);
        request_ = to[1];
        answer_ = from[0];
    }
    ~spawner() {
        if (request_ >= 0) close(request_);
        if (answer_ >= 0) close(answer_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    // The words of one request: the program, the events folder, the arguments.
    child_result run(const std::string& zelt, const std::vector<std::string>& args, const std::string& events_dir,
                     const std::string& errors) {
        if (pid_ <= 0) return spawn_and_wait(zelt, args, events_dir, errors);
        std::string message = zelt + '\0' + events_dir + '\0' + errors + '\0';
        for (const std::string& a : args) message += a + '\0';
        message += '\0';
        uint32_t size = static_cast<uint32_t>(message.size());
        child_result r;
        if (!write_all(request_, &size, sizeof size) || !write_all(request_, message.data(), size) ||
            !read_all(answer_, &r, sizeof r))
            return child_result{};
        return r;
    }

private:
    static bool write_all(int fd, const void* data, std::size_t n) {
        const char* p = static_cast<const char*>(data);
        while (n > 0) {
            ssize_t k = write(fd, p, n);
            if (k <= 0) return false;
            p += k;
            n -= static_cast<std::size_t>(k);
        }
        return true;
    }
    static bool read_all(int fd, void* data, std::size_t n) {
        char* p = static_cast<char*>(data);
        while (n > 0) {
            ssize_t k = read(fd, p, n);
            if (k <= 0) return false;
            p += k;
            n -= static_cast<std::size_t>(k);
        }
        return true;
    }
    static void serve(int in, int out) {
        for (;;) {
            uint32_t size = 0;
            if (!read_all(in, &size, sizeof size) || size > (1u << 20)) return;
            std::string message(size, '\0');
            if (!read_all(in, message.data(), size)) return;
            std::vector<std::string> words;
            for (std::size_t at = 0; at < message.size() && message[at] != '\0';) {
                std::size_t end = message.find('\0', at);
                words.push_back(message.substr(at, end - at));
                at = end + 1;
            }
            if (words.size() < 3) return;
            std::vector<std::string> args(words.begin() + 3, words.end());
            child_result r = spawn_and_wait(words[0], args, words[1], words[2]);
            if (!write_all(out, &r, sizeof r)) return;
        }
    }
    pid_t pid_ = -1;
    int request_ = -1;
    int answer_ = -1;
};

spawner* the_spawner = nullptr;

child_result run_zelt(const options& o, const std::vector<std::string>& args, const std::string& events_dir,
                      const std::string& errors = "/dev/null") {
    return the_spawner->run(o.zelt, args, events_dir, errors);
}

// The lines of the call, from the summary zelt prints last on standard
// error ("... in N members; ...; L lines in S s").
double lines_of_summary(const std::string& errors) {
    std::FILE* f = std::fopen(errors.c_str(), "rb");
    if (f == nullptr) return 0;
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
    std::size_t at = text.rfind(" lines in ");
    if (at == std::string::npos) return 0;
    std::size_t start = text.rfind(' ', at - 1);
    return std::atof(text.substr(start + 1, at - start - 1).c_str());
}

// The best wall time of three runs.
child_result best_of_three(const options& o, const std::vector<std::string>& args, const std::string& events_dir) {
    child_result best;
    for (int i = 0; i < 3; ++i) {
        child_result r = run_zelt(o, args, events_dir);
        if (i == 0 || (r.status == best.status && r.wall < best.wall)) best = r;
    }
    return best;
}

std::string rate(double lines, double seconds) {
    char text[32];
    double r = seconds > 0 ? lines / seconds : 0;
    if (r >= 1e6)
        std::snprintf(text, sizeof text, "%.2f M", r / 1e6);
    else
        std::snprintf(text, sizeof text, "%.0f k", r / 1e3);
    return text;
}

const char* verdict(bool met) { return met ? "met" : "**not met**"; }

int usage() {
    std::fprintf(stderr,
                 "usage: zelt_library_bench [--zelt PATH] [--members N] [--average-lines N] [--max-jobs N] [--keep DIR]\n"
                 "                          [--real DIR]...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (a == "--zelt" && (v = value())) o.zelt = v;
        else if (a == "--members" && (v = value())) o.members = static_cast<uint32_t>(std::atoi(v));
        else if (a == "--average-lines" && (v = value())) o.average_lines = static_cast<uint32_t>(std::atoi(v));
        else if (a == "--max-jobs" && (v = value())) o.max_jobs = static_cast<unsigned>(std::atoi(v));
        else if (a == "--keep" && (v = value())) o.keep = v;
        else if (a == "--real" && (v = value())) o.real.push_back(v);
        else return usage();
    }
    if (o.members == 0 || o.average_lines == 0 || o.max_jobs == 0) return usage();
    if (access(o.zelt.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "zelt_library_bench: %s is not the zelt program (--zelt PATH)\n", o.zelt.c_str());
        return 2;
    }
    spawner children;
    the_spawner = &children;
    auto catalog = zelt::message_catalog::load_file(std::string(ZELT_SOURCE_DIR) + "/messages/ZPVRLV1.MSG");
    if (catalog == nullptr) {
        std::fprintf(stderr, "zelt_library_bench: the message file of the source tree cannot be read\n");
        return 2;
    }

    std::string root = !o.keep.empty() ? o.keep
                                       : (fs::temp_directory_path() / ("zelt-library-bench-" + std::to_string(getpid()))).string();
    std::error_code ec;
    fs::remove_all(root, ec);
    std::fprintf(stderr, "generating in %s ...\n", root.c_str());
    generated_library library = zelt::bench::write_library(root + "/library", o.members, o.average_lines);
    generated_library singles = zelt::bench::write_local_host(root + "/singles");
    const uint32_t sizes[] = {1000, 10000, 100000};
    std::vector<uint32_t> single_lines;
    for (uint32_t size : sizes) {
        uint64_t before = singles.lines;
        zelt::bench::add_member(singles, "L" + std::to_string(size), size, size);
        single_lines.push_back(static_cast<uint32_t>(singles.lines - before));
    }
    zelt::bench::settle(library);
    zelt::bench::settle(singles);
    std::string out_dir = root + "/out";
    fs::create_directories(out_dir);

    // Diagnostics of the generated members: they must be (almost) clean.
    int messages = 0;
    for (const std::string& m : singles.members) messages += zelt::bench::verify_in_process(m, out_dir, false, catalog).message_count;

    // One member in this process.
    struct per_size {
        uint32_t lines;
        double read, off, listing;
    };
    // The sizes take turns, a third of the time each round, so that a
    // machine whose speed drifts (other work on the same caches) treats them
    // alike.
    std::vector<per_size> figures;
    for (std::size_t i = 0; i < singles.members.size(); ++i) figures.push_back(per_size{single_lines[i], 1e300, 1e300, 1e300});
    for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < singles.members.size(); ++i) {
            const std::string& m = singles.members[i];
            if (round == 0) std::fprintf(stderr, "member of %u lines ...\n", single_lines[i]);
            per_size& f = figures[i];
            f.read = std::min(f.read, best_cpu([&] { zelt::bench::count_line_ends(m); }, 2, 0.1));
            f.off = std::min(f.off, best_cpu([&] { zelt::bench::verify_in_process(m, out_dir, false, catalog); }, 1, 0.34));
            f.listing = std::min(f.listing, best_cpu([&] { zelt::bench::verify_in_process(m, out_dir, true, catalog); }, 1, 0.34));
        }
    }

    // The library through the command line.
    std::fprintf(stderr, "library of %u members, %llu lines ...\n", o.members, static_cast<unsigned long long>(library.lines));
    std::string events_dir = root + "/events";
    std::string lib_dir = root + "/library";
    double library_read = best_cpu([&] {
        for (const std::string& m : library.members) zelt::bench::count_line_ends(m);
    });
    std::vector<unsigned> jobs_list;
    for (unsigned j = 1; j <= o.max_jobs; j *= 2) jobs_list.push_back(j);
    if (jobs_list.back() != o.max_jobs) jobs_list.push_back(o.max_jobs);
    std::vector<child_result> by_jobs;
    for (unsigned j : jobs_list)
        by_jobs.push_back(best_of_three(o, {"verify", "--no-caret", "--jobs", std::to_string(j), lib_dir}, events_dir));
    fs::create_directories(out_dir + "/listings");
    child_result with_listing = best_of_three(
        o, {"verify", "--no-caret", "--jobs", "1", "--source", "--xref", "--listing", out_dir + "/listings", lib_dir},
        events_dir);

    // Peak memory of one run of the largest member (and of the smallest, for
    // what the program itself takes).
    child_result big = run_zelt(o, {"verify", "--no-caret", singles.members.back()}, events_dir);
    child_result big_xref = run_zelt(o, {"verify", "--no-caret", "--source", "--xref", "--listing",
                                         out_dir + "/big.lst", singles.members.back()},
                                     events_dir);
    child_result small = run_zelt(o, {"verify", "--no-caret", singles.members.front()}, events_dir);

    // ---- the report ------------------------------------------------------
    const double lib_lines = static_cast<double>(library.lines);
    std::printf("Generated members: %zu of %u to %u lines (%d diagnostics in all, notes included); a library of %u "
                "members, %llu lines, %.1f MB.\n\n",
                singles.members.size(), single_lines.front(), single_lines.back(), messages, o.members,
                static_cast<unsigned long long>(library.lines), static_cast<double>(library.bytes) / 1e6);
    std::printf("| member | read bytes | listing off | listing + xref | off / read |\n|---|---|---|---|---|\n");
    for (const per_size& f : figures)
        std::printf("| %u lines | %s lines/s | %s lines/s | %s lines/s | %.0f x |\n", f.lines, rate(f.lines, f.read).c_str(),
                    rate(f.lines, f.off).c_str(), rate(f.lines, f.listing).c_str(), f.off / f.read);
    std::printf("\n| library, `zelt verify --jobs N` | wall | lines/s | per core | speed-up | of N |\n|---|---|---|---|---|---|\n");
    for (std::size_t i = 0; i < jobs_list.size(); ++i) {
        const child_result& r = by_jobs[i];
        double speedup = by_jobs[0].wall / r.wall;
        std::printf("| N = %u%s | %.2f s | %s | %s | %.2f | %.2f |\n", jobs_list[i], r.status == 0 ? "" : " (failed)", r.wall,
                    rate(lib_lines, r.wall).c_str(), rate(lib_lines, r.wall * jobs_list[i]).c_str(), speedup,
                    speedup / jobs_list[i]);
    }
    std::printf("| N = 1, `--source --xref --listing` | %.2f s | %s | %s | | |\n", with_listing.wall,
                rate(lib_lines, with_listing.wall).c_str(), rate(lib_lines, with_listing.wall).c_str());
    std::printf("| reading the bytes alone | %.2f s | %s | %s | | |\n\n", library_read, rate(lib_lines, library_read).c_str(),
                rate(lib_lines, library_read).c_str());
    double big_lines = single_lines.back();
    std::printf("Peak memory of `zelt verify` on the %u-line member: %.1f MB, %.0f bytes per line (listing and xref: %.1f MB, "
                "%.0f bytes per line; the program alone, on the %u-line member: %.1f MB).\n\n",
                single_lines.back(), big.max_rss_kb / 1024.0, big.max_rss_kb * 1024.0 / big_lines,
                big_xref.max_rss_kb / 1024.0, big_xref.max_rss_kb * 1024.0 / big_lines, single_lines.front(),
                small.max_rss_kb / 1024.0);

    // Real libraries: the same command over each.
    for (const std::string& dir : o.real) {
        std::string errors = out_dir + "/real.err";
        child_result one = best_of_three(o, {"verify", "--no-caret", "--jobs", "1", dir}, events_dir);
        run_zelt(o, {"verify", "--no-caret", "--jobs", "1", dir}, events_dir, errors);
        double lines = lines_of_summary(errors);
        child_result many = best_of_three(o, {"verify", "--no-caret", "--jobs", std::to_string(o.max_jobs), dir}, events_dir);
        child_result listed = best_of_three(
            o, {"verify", "--no-caret", "--jobs", "1", "--source", "--xref", "--listing", out_dir + "/listings", dir}, events_dir);
        std::printf("Real library %s: %.0f lines; one job %.2f s, %s lines/s per core (listing and xref: %s); %u jobs "
                    "%.2f s, speed-up %.2f (%.2f N); peak memory %.1f MB.\n\n",
                    dir.c_str(), lines, one.wall, rate(lines, one.wall).c_str(), rate(lines, listed.wall).c_str(), o.max_jobs,
                    many.wall, one.wall / many.wall, one.wall / many.wall / o.max_jobs, one.max_rss_kb / 1024.0);
    }

    // The targets.
    double per_core_off = lib_lines / by_jobs[0].wall;
    double per_core_listing = lib_lines / with_listing.wall;
    double ratio_read = by_jobs[0].wall / library_read;
    double worst_growth = 0, worst_growth_listing = 0;
    for (std::size_t i = 1; i < figures.size(); ++i) {
        double lines_ratio = static_cast<double>(figures[i].lines) / figures[i - 1].lines;
        worst_growth = std::max(worst_growth, figures[i].off / figures[i - 1].off * 10 / lines_ratio);
        worst_growth_listing = std::max(worst_growth_listing, figures[i].listing / figures[i - 1].listing * 10 / lines_ratio);
    }
    double worst_efficiency = 1e9;
    // The cores this process may use: under taskset or a quota, fewer than the machine's.
    unsigned cores = static_cast<unsigned>(zelt::available_cores());
    for (std::size_t i = 1; i < jobs_list.size(); ++i)
        if (jobs_list[i] <= 8 && jobs_list[i] <= cores)
            worst_efficiency = std::min(worst_efficiency, by_jobs[0].wall / by_jobs[i].wall / jobs_list[i]);
    double bytes_per_line = std::max(big.max_rss_kb, big_xref.max_rss_kb) * 1024.0 / big_lines;
    std::printf("| target | figure | |\n|---|---|---|\n");
    std::printf("| 2 000 000 lines/s per core, listing off | %s | %s |\n", rate(lib_lines, by_jobs[0].wall).c_str(),
                verdict(per_core_off >= 2e6));
    std::printf("| 1 000 000 lines/s per core, listing and xref | %s | %s |\n", rate(lib_lines, with_listing.wall).c_str(),
                verdict(per_core_listing >= 1e6));
    std::printf("| within 20 times reading the bytes | %.0f times | %s |\n", ratio_read, verdict(ratio_read <= 20));
    std::printf("| ten times the lines, at most eleven times the time | %.1f (listing off), %.1f (listing and xref) | %s |\n",
                worst_growth, worst_growth_listing, verdict(worst_growth <= 11 && worst_growth_listing <= 11));
    if (worst_efficiency < 1e9)
        std::printf("| speed-up at least 0.8 N up to 8 jobs | %.2f N at worst | %s |\n", worst_efficiency,
                    verdict(worst_efficiency >= 0.8));
    std::printf("| at most 1 KB per source line | %.0f bytes | %s |\n", bytes_per_line, verdict(bytes_per_line <= 1024));
    std::printf("\n(%u cores; lines/s per core of the library: its lines over the wall time of one job.)\n", cores);

    if (o.keep.empty()) fs::remove_all(root, ec);
    return 0;
}
