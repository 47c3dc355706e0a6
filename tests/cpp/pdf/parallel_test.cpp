/*
 * Checks that loading a file on the worker pool gives the same objects, stream positions and first
 * error message as loading it sequentially, and that the pool runs each task once and sizes itself
 * from the CPU affinity mask. Test files come from `many_objects`, which writes the object bodies,
 * and `with_table`, which appends a cross-reference table and trailer for them. `load_both`
 * changes the process-wide `parallel_min_objects` threshold around its two loads and puts the old
 * value back afterwards.
 */
#include "pdf/reader.h"
#include "pdf/worker_pool.h"

#include "support/pdf_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>

namespace tessora::pdf {
namespace {

// Loads once sequentially and once on the worker pool.
struct BothLoads {
    Result<Document, LoadError> sequential;
    Result<Document, LoadError> parallel;
};

BothLoads load_both(const std::string& bytes) {
    auto input = std::make_shared<const std::string>(bytes);
    const size_t saved = parallel_min_objects();
    // No file reaches a threshold of size_t(-1), so this load stays sequential; a threshold of 1
    // then sends the second load of the same shared buffer to the pool.
    set_parallel_min_objects(size_t(-1));
    auto sequential = load(input);
    set_parallel_min_objects(1);
    auto parallel = load(input);
    // The threshold is global state, so it is restored to keep later tests on their usual path.
    set_parallel_min_objects(saved);
    return {std::move(sequential), std::move(parallel)};
}

// Objects 1 to count - 1: dictionaries, integers used as /Length, streams.
// `hidden` goes into the string of dictionary 1280.
std::string many_objects(int count, const std::string& hidden = "") {
    test_support::PdfWriter w;
    w.add_object(1, "<< /Type /Catalog >>");
    // Each pass writes objects i, i+1 and i+2. With count 3002, i runs 2, 5, …, 2999, so the last
    // triple is 2999 to 3001 and objects 1 to count - 1 all exist.
    for (int i = 2; i < count; i += 3) {
        // Because 1280 = 2 + 3·426, `hidden` always lands in a dictionary's string.
        std::string text = "s" + std::to_string(i) + (i == 1280 ? hidden : "");
        w.add_object(uint32_t(i), "<< /N " + std::to_string(i) + " /A [1.5 (" + text + ") /Nm#20" +
                                      std::to_string(i) + "] /R " + std::to_string(i + 1) + " 0 R >>");
        w.add_object(uint32_t(i + 1), "5");
        // The stream's /Length refers to object i+1, whose value 5 is the length of "abcde".
        w.append(std::to_string(i + 2) + " 0 obj\n<< /Length " + std::to_string(i + 1) + " 0 R >>\nstream\nabcde\nendstream\nendobj\n");
    }
    return w.bytes();
}

// A table with the offset of the first "N 0 obj" line of every object.
std::string with_table(const std::string& body, int count) {
    std::string bytes = body;
    // Entry 0 heads the free list. Every entry is 20 bytes including its "\r\n".
    std::string table = "xref\n0 " + std::to_string(count) + "\n0000000000 65535 f\r\n";
    for (int n = 1; n < count; ++n) {
        // The leading newline stops a search for "12 0 obj" from matching inside "112 0 obj". The
        // offset is at + 1 to skip that newline, and a header that is not found gets offset 0.
        size_t at = bytes.find("\n" + std::to_string(n) + " 0 obj\n");
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", at == std::string::npos ? 0 : at + 1);
        table += line;
    }
    // startxref must point at "xref", which begins at the body's old size.
    size_t xref = bytes.size();
    bytes += table + "trailer\n<< /Size " + std::to_string(count) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return bytes;
}

TEST(ParallelLoad, IdenticalToSequential) {
    const int count = 3002;
    const std::string bytes = with_table(many_objects(count), count);
    auto both = load_both(bytes);
    ASSERT_TRUE(both.sequential) << both.sequential.error().message;
    ASSERT_TRUE(both.parallel) << both.parallel.error().message;
    auto a = both.sequential->objects();
    auto b = both.parallel->objects();
    ASSERT_EQ(a.size(), size_t(count - 1));
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].id, b[i].id);
        EXPECT_TRUE(a[i].object == b[i].object) << a[i].id.object_number;
        if (a[i].object.is_stream()) {
            EXPECT_EQ(a[i].object.stream->data_position, b[i].object.stream->data_position);
            EXPECT_EQ(b[i].object.stream->data, "abcde");
        }
    }
}

TEST(ParallelLoad, SameFirstErrorAsSequential) {
    const int count = 3002;
    std::string body = many_objects(count);
    // Replaces the 8 bytes "/N 2999 " so that a "]" stands where the next key belongs, in the last
    // dictionary of the file.
    body.replace(body.find("/N 2999 "), 8, "/N 2999 ]");
    auto both = load_both(with_table(body, count));
    ASSERT_FALSE(both.sequential);
    ASSERT_FALSE(both.parallel);
    EXPECT_EQ(both.sequential.error().message, "object 2999 0 does not parse: dictionary key is not a name");
    EXPECT_EQ(both.sequential.error().message, both.parallel.error().message);

    // An object hidden in a string, first of its run on the pool, starts inside the object before it.
    auto hidden = load_both(with_table(many_objects(count, "x\n1290 0 obj\n7\nendobj\n"), count));
    ASSERT_FALSE(hidden.sequential);
    ASSERT_FALSE(hidden.parallel);
    EXPECT_EQ(hidden.sequential.error().message, "object 1290 starts inside another object");
    EXPECT_EQ(hidden.sequential.error().message, hidden.parallel.error().message);
}

TEST(ParallelLoad, AbsentObjectsReadAsSequentially) {
    // Two objects' headers are spoiled after the table was made, so their
    // entries point at no header in the middle of the pool's runs.
    const int count = 3002;
    std::string bytes = with_table(many_objects(count), count);
    for (const char* header : {"\n1503 0 obj\n", "\n2700 0 obj\n"}) {
        const size_t at = bytes.find(header);
        ASSERT_NE(at, std::string::npos) << header;
        // The header "\n1503 0 obj\n" is 12 bytes, so index size - 2 is the 'j' of "obj". Writing
        // 'x' there leaves no valid header at the table's offset.
        bytes[at + std::string_view(header).size() - 2] = 'x';
    }
    const uint32_t absent[] = {1503, 2700};
    std::vector<PdfObjectId> headers;
    // The caller-supplied header list names every object except the two spoiled ones.
    for (uint32_t n = 1; n < uint32_t(count); ++n)
        if (n != absent[0] && n != absent[1]) headers.push_back({n, 0});
    LoadOptions options;
    options.object_headers = headers;
    const auto input = std::make_shared<const std::string>(bytes);
    const size_t saved = parallel_min_objects();
    set_parallel_min_objects(size_t(-1));
    auto sequential = load(input, options);
    set_parallel_min_objects(1);
    auto parallel = load(input, options);
    set_parallel_min_objects(saved);
    ASSERT_TRUE(sequential) << sequential.error().message;
    ASSERT_TRUE(parallel) << parallel.error().message;
    auto a = sequential->objects();
    auto b = parallel->objects();
    // Two fewer than the count - 1 objects written, because both spoiled objects are dropped.
    ASSERT_EQ(a.size(), size_t(count - 3));
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].id, b[i].id);
        EXPECT_TRUE(a[i].object == b[i].object) << a[i].id.object_number;
    }
    for (const Document* doc : {&*sequential, &*parallel}) {
        for (const uint32_t number : absent) {
            EXPECT_EQ(doc->find(number, 0), nullptr);
            // Both load paths must report the spoiled objects as free table entries, not merely as
            // absent from lookup.
            EXPECT_EQ(doc->xref_entry(number)->type, XrefEntry::Type::Free);
        }
    }
}

TEST(WorkerPool, RunsEveryTaskOnce) {
    // The counters are atomic because tasks may run concurrently; a count other than 1 means a
    // task was skipped or repeated.
    std::vector<std::atomic<int>> hits(10000);
    run_parallel(hits.size(), [&](size_t i) { hits[i].fetch_add(1); });
    for (auto& h : hits) EXPECT_EQ(h.load(), 1);
}

// Several object streams, the second one defective in each case's way (its
// compressed data broken when it is not `decodable`).
std::string object_streams(const std::string& second_stream_member, bool decodable = true) {
    test_support::PdfWriter w;
    w.add_object_stream(20, {{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [] /Count 0 >>"}});
    const size_t second = w.add_object_stream(21, {{3, second_stream_member}, {4, "[1 2 3]"}});
    w.add_object_stream(22, {{5, "(five)"}, {6, "<< /Six /6 /Name /N#41 >>"}});
    w.finish_stream(30, "/Root 1 0 R", true);
    std::string bytes = w.bytes();
    // Overwrites the first two bytes after "stream\n" with "xx", which breaks the compressed data.
    if (!decodable) bytes.replace(bytes.find("stream\n", second) + 7, 2, "xx");
    return bytes;
}

TEST(ParallelLoad, ObjectStreamsExpandAsSequentially) {
    auto good = load_both(object_streams("<< /Three 3 /S (three) >>"));
    ASSERT_TRUE(good.sequential) << good.sequential.error().message;
    ASSERT_TRUE(good.parallel) << good.parallel.error().message;
    auto a = good.sequential->objects();
    auto b = good.parallel->objects();
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].id, b[i].id);
        EXPECT_TRUE(a[i].object == b[i].object) << a[i].id.object_number;
    }
    EXPECT_EQ(good.sequential->object_stream_bytes(), good.parallel->object_stream_bytes());

    // The cases are an unterminated string, a key without a value, and a stream whose data cannot
    // be decoded. Each must fail the same way on both paths and name object stream 21.
    for (const auto& [member, decodable] : {std::pair{std::string("<< /Three 3 /S (three >>"), true},
                                            std::pair{std::string("<< /Three >>"), true},
                                            std::pair{std::string("<< /Three 3 >>"), false}}) {
        auto bad = load_both(object_streams(member, decodable));
        ASSERT_FALSE(bad.sequential) << member;
        ASSERT_FALSE(bad.parallel) << member;
        EXPECT_EQ(bad.sequential.error().message, bad.parallel.error().message);
        EXPECT_NE(bad.sequential.error().message.find("object stream 21"), std::string::npos)
            << bad.sequential.error().message;
    }
}

// The count follows the affinity mask of the calling thread, so a process
// pinned to fewer CPUs than the machine has gets a narrower pool.
TEST(WorkerPool, CountsTheCpusOfTheAffinityMask) {
    cpu_set_t all;
    CPU_ZERO(&all);
    // With pid 0 this reads the mask of the calling thread, the same mask `usable_cpu_count` is
    // expected to follow.
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    std::vector<int> allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all)) allowed.push_back(cpu);
    EXPECT_EQ(usable_cpu_count(), allowed.size());

    for (size_t pinned : {size_t(1), size_t(2)}) {
        // A pin width is only tried when the mask allows that many CPUs.
        if (pinned > allowed.size()) continue;
        size_t counted = 0;
        // Pinning happens on a separate thread so the test thread's own mask stays unchanged.
        // `counted` stays 0 if `sched_setaffinity` fails.
        std::thread([&] {
            cpu_set_t some;
            CPU_ZERO(&some);
            for (size_t i = 0; i < pinned; ++i) CPU_SET(allowed[i], &some);
            if (sched_setaffinity(0, sizeof some, &some) == 0) counted = usable_cpu_count();
        }).join();
        EXPECT_EQ(counted, pinned);
    }
    // The pool's width is never expected to exceed the CPUs the mask allows.
    EXPECT_LE(parallel_width(), allowed.size());
}

}  // namespace
}  // namespace tessora::pdf
