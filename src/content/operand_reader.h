// The operands of one running stream: plain numbers, names and strings read
// straight from the bytes as the content lexer reads them, the other tokens
// from that lexer, read as objects, numbers, names and strings directly, the
// first array of an operator whose elements are all of those (TJ's array)
// into storage reused by every operator, other arrays and dictionaries
// through the object reader's parser. Each operation's operands are read onto a stack up to its
// operator, and measured against the recorder's thresholds on the way. Read
// ahead of their run, operations are kept with their operands, and the
// facts of the raw bytes are filed as the tokens are read.
#pragma once

#include "content/content_lexer.h"
#include "content/limit_facts.h"
#include "content/recorder.h"
#include "content/syntax_records.h"
#include "pdf/arena.h"
#include "pdf/lexer.h"
#include "pdf/object.h"
#include "pdf/parser.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessora::content {

// The operator that ends an operation, and where it starts.
struct OperatorToken {
    std::string_view name;
    size_t start = 0;
};

// An operation ready to run: its operator, its operands, and whether one of
// them may lie beyond the thresholds (an array of scalars is told by its
// elements, any other container may).
struct ReadOperation {
    std::string_view name;
    std::span<const pdf::Object> operands;
    bool beyond = false;
};

// Trivially copied values (operands, kept operations) on a stack that grows
// by doubling, written through a top the reading loops keep in a local: a
// vector's end, a member, is loaded and stored again around every value
// written, which is most of what an operand costs once its token is read.
template <class T>
class TrivialStack {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    TrivialStack() = default;
    TrivialStack(TrivialStack&& other) noexcept
        : data_(std::move(other.data_)), top_(std::exchange(other.top_, nullptr)),
          limit_(std::exchange(other.limit_, nullptr)) {}
    TrivialStack& operator=(TrivialStack&& other) noexcept {
        data_ = std::move(other.data_);
        top_ = std::exchange(other.top_, nullptr);
        limit_ = std::exchange(other.limit_, nullptr);
        return *this;
    }

    T* data() const { return data_.get(); }
    // One past the last value, and one past the room.
    T* top() const { return top_; }
    T* limit() const { return limit_; }
    size_t size() const { return size_t(top_ - data_.get()); }
    size_t capacity() const { return size_t(limit_ - data_.get()); }
    operator std::span<const T>() const { return {data_.get(), size()}; }

    // The top a loop wrote up to, handed back.
    void set_top(T* top) { top_ = top; }
    void clear() { top_ = data_.get(); }
    void shrink_to(size_t size) { top_ = data_.get() + size; }
    void push_back(const T& value) {
        if (top_ == limit_) [[unlikely]]
            grow(top_);
        *top_++ = value;
    }
    // Room for `room` more at least.
    void reserve_more(size_t room) {
        if (size_t(limit_ - top_) < room) grow(top_, size() + room);
    }
    // Room for at least one more past `top`, where a loop wrote up to, and
    // for `capacity` in all: the top in the storage grown, which limit()
    // then ends. Raw storage, so that growing writes only what it moves.
    [[gnu::noinline]] T* grow(T* top, size_t capacity = 0) {
        const size_t size = size_t(top - data_.get());
        capacity = std::max({2 * this->capacity(), size_t(16), capacity});
        Owned grown(static_cast<T*>(std::malloc(capacity * sizeof(T))));
        if (!grown) throw std::bad_alloc();
        if (size != 0) std::memcpy(static_cast<void*>(grown.get()), data_.get(), size * sizeof(T));
        data_ = std::move(grown);
        top_ = data_.get() + size;
        limit_ = data_.get() + capacity;
        return top_;
    }

private:
    struct Free {
        void operator()(T* values) const { std::free(values); }
    };
    using Owned = std::unique_ptr<T, Free>;

    Owned data_;
    T* top_ = nullptr;
    T* limit_ = nullptr;
};
using ObjectStack = TrivialStack<pdf::Object>;

class OperandReader {
    // An operation kept: where its operator stands in the bytes, how many
    // items its flat array holds and how many operands follow them.
    struct KeptOperation {
        uint32_t name_offset;
        uint32_t name_size;
        uint32_t operands;
        // The items below the top bit, which tells whether an operand may
        // lie beyond the thresholds: one word written whole, where fields of
        // bits are read back and merged.
        uint32_t items_and_beyond;
        static constexpr uint32_t kBeyond = uint32_t(1) << 31;
        uint32_t items() const { return items_and_beyond & ~kBeyond; }
        bool beyond() const { return (items_and_beyond & kBeyond) != 0; }
    };

public:
    // What operations are read into: the operands and flat-array items of
    // the operation read last, or of every operation read ahead and kept.
    // Handed from stream to stream (read_ahead.h), it grows in memory an
    // earlier stream took.
    struct Storage {
        ObjectStack operands;
        ObjectStack items;
        TrivialStack<KeptOperation> operations;
    };

    OperandReader(ContentLexer& lexer, const ValueThresholds& thresholds, Storage storage = {})
        : bytes_(lexer.bytes()), lexer_(lexer), thresholds_(thresholds), operands_(std::move(storage.operands)),
          items_(std::move(storage.items)), kept_operations_(std::move(storage.operations)) {
        lexer_.hand_hex_strings_over();
    }
    OperandReader(const OperandReader&) = delete;
    OperandReader& operator=(const OperandReader&) = delete;
    // The storage, emptied, to read another stream into.
    Storage release_storage();

    // Where the facts of the names, literal and hexadecimal strings, arrays
    // and dictionaries read from now on are filed (the lexer files the
    // words); none for none.
    void file_facts_in(LimitFactsCollector* facts) { facts_ = facts; }

    // Reads the operands of the next operation onto the stack and gives its
    // operator. False at the end of the bytes, where operands without an
    // operator are dropped, and at a token that reads as neither (failed()),
    // which no stream runs into: the read-ahead or the pass before the run
    // finds it first. Inline in the run loop, as are the lexer's steps it
    // takes.
    [[gnu::always_inline]] bool read_operation(OperatorToken& op) {
        const ValueThresholds limits = thresholds_;
        return read_operation(op, limits);
    }
    // The same, with a copy of the reader's thresholds in a local of the
    // caller's, which a loop over the operations makes once.
    [[gnu::always_inline]] bool read_operation(OperatorToken& op, const ValueThresholds& limits) {
        return read_operations(limits, [&](const OperatorToken& read, pdf::Object*, bool) {
            op = read;
            return false;
        });
    }
    // Whether reading stopped at a token that reads as no operand or operator.
    bool failed() const { return failed_; }

    // ------------------------------------------------------------ running

    // The operation read last, its operator run next.
    std::span<const pdf::Object> operands() const { return operands_; }
    bool operands_beyond() const { return beyond_; }

    // The operator has run: its operands and their reused storage are free
    // again.
    void operator_done() {
        operands_.clear();
        items_.clear();
        beyond_ = false;
        flat_array_taken_ = false;
        kept_ = 0;
        if (!retired_stores_.empty()) [[unlikely]]
            retired_stores_.clear();
    }

    // --------------------------------------------------------- read ahead

    // From now on operations are read ahead and kept (keep_operation()),
    // until forget_kept(); bytes of up to 2^32 bytes.
    void start_keeping() { keeping_ = true; }
    // Keeps the operation read last with its operands, in place of
    // operator_done(): kept operands, the items of their arrays and the
    // bytes they view stay until forget_kept(). One storage holds the items
    // of each kept operation's flat array, then its operands, so that what
    // the kept operations take grows in one place.
    void keep_operation(std::string_view name) {
        kept_operations_.reserve_more(1);
        KeptOperation* const kept = kept_operations_.top();
        kept_operations_.set_top(kept + 1);
        keep_into(*kept, name, operands_.top(), beyond_);
        beyond_ = false;
    }
    // Why keep_operations() stopped.
    enum class Stop : uint8_t {
        Bound,  // at the bound
        Image,  // at a BI, read and not kept
        End,    // at the end of the bytes or a failure, as read_operation()
    };
    // Reads operations and keeps each (keep_operation()) while kept_size()
    // stays below `kept_size`, an operation at least, without leaving the
    // loop that reads them: the top, the position and the flag stay in its
    // locals from one operation to the next. An operation whose operator is
    // BI stops it unkept, in `op`, for the caller to pass its image and
    // keep it.
    [[gnu::always_inline]] Stop keep_operations(size_t kept_size, const ValueThresholds& limits, OperatorToken& op) {
        // Room for as many operations as the bound lets be kept, each with
        // no operand, taken once: the operations then go where the bound,
        // counted down by each, lets them.
        kept_operations_.reserve_more(kept_size - this->kept_size());
        size_t budget = kept_size - kept_operations_.size();
        KeptOperation* kept_top = kept_operations_.top();
        Stop stop = Stop::Bound;
        const bool read = read_operations(limits, [&](const OperatorToken& read, pdf::Object* top, bool& beyond) {
            if (read.name == "BI") [[unlikely]] {
                op = read;
                stop = Stop::Image;
                return false;
            }
            const size_t operands = keep_into(*kept_top++, read.name, top, beyond);
            beyond = false;
            return operands < --budget;
        });
        kept_operations_.set_top(kept_top);
        return read ? stop : Stop::End;
    }
    // The operations, operands and array items kept: what the storage of
    // the kept operations grows with, 16 bytes each.
    size_t kept_size() const { return kept_operations_.size() + operands_.size(); }
    // Where the run of the kept operations stands: kept by the caller, in a
    // local the compiler keeps in registers, where members would be read
    // again after every operator runs.
    struct KeptPlace {
        const KeptOperation* next;
        const KeptOperation* end;
        const pdf::Object* values;
    };
    KeptPlace first_kept() const {
        return {kept_operations_.data(), kept_operations_.data() + kept_operations_.size(), operands_.data()};
    }
    // The kept operation at `place`, which moves on; false after the last.
    // Its operands are valid until the next call: its flat array is the
    // storage every operation reuses.
    [[gnu::always_inline]] bool next_kept(KeptPlace& place, ReadOperation& operation) {
        if (place.next == place.end) return false;
        const KeptOperation& kept = *place.next++;
        const uint32_t items = kept.items();
        flat_ = pdf::Array{std::span<const pdf::Object>(place.values, items)};
        operation = {std::string_view(bytes_.data() + kept.name_offset, kept.name_size),
                     std::span<const pdf::Object>(place.values + items, kept.operands), kept.beyond()};
        place.values += items + kept.operands;
        return true;
    }
    // The kept operations have run: the reader goes on one operation at a
    // time.
    void forget_kept();

private:
    // The operations from the lexer's position, each operand read onto the
    // stack, each operator handed to `on_operator` with the top and the
    // flag, which it may move on, until it returns false: then true, and
    // false at the end of the bytes or a failure, as read_operation().
    template <class OnOperator>
    [[gnu::always_inline]] bool read_operations(const ValueThresholds& limits, OnOperator&& on_operator) {
        namespace classes = content_byte_class;
        // The top of the stack, the flag and the position in locals, handed
        // back wherever the reading leaves the loop or a step out of line
        // reads them. The plain tokens, nearly all, are read here without
        // the lexer: its token and dispatch cost an operand more than
        // reading it does. The lexer reads the rest.
        pdf::Object* top = operands_.top();
        pdf::Object* limit = operands_.limit();
        bool beyond = beyond_;
        size_t p = lexer_.position();
        const std::string_view bytes = bytes_;
        auto hand_back = [&] {
            operands_.set_top(top);
            beyond_ = beyond;
            lexer_.seek(p);
        };
        auto take_back = [&] {
            top = operands_.top();
            limit = operands_.limit();
            beyond = beyond_;
            p = lexer_.position();
        };
        auto room = [&] {
            if (top == limit) [[unlikely]] {
                top = operands_.grow(top);
                limit = operands_.limit();
            }
        };
        for (;;) {
            const uint8_t kind = pass_plain_whitespace(bytes, p);
            if (kind == classes::kNumberStart) {
                room();
                // A lone digit, a third to a half of the numbers content
                // holds ("0 0 1 rg", "1 0 0 1 72 720 cm"), before the blocks
                // of eight bytes, which cost it several times more.
                const uint32_t digit = uint32_t(uint8_t(bytes[p])) - '0';
                if (digit < 10 && p + 1 < bytes.size() && !pdf::is_pdf_regular(uint8_t(bytes[p + 1]))) {
                    *top++ = pdf::Object::make_integer(digit);
                    beyond |= limits.integer_beyond(digit);
                    ++p;
                    continue;
                }
                if (plain_number(bytes, limits, p, *top, beyond)) {
                    ++top;
                    continue;
                }
            } else if (kind == classes::kWordStart) {
                // Operators have at most three bytes; true, false and null more.
                const size_t end = ContentLexer::regular_run_end(bytes, p + 1);
                if (end - p <= 3) {
                    const OperatorToken read{std::string_view(bytes.data() + p, end - p), p};
                    p = end;
                    if (on_operator(read, top, beyond)) continue;
                    hand_back();
                    return true;
                }
            } else if (kind == classes::kName) {
                room();
                if (plain_name(bytes, p, *top)) {
                    ++top;
                    continue;
                }
            } else if (kind == classes::kString) {
                room();
                if (plain_string(bytes, limits, p, *top)) {
                    ++top;
                    continue;
                }
            } else if (kind == classes::kAngle && opens_hex_string(bytes, p)) {
                room();
                if (!plain_hex_string(limits, p, *top, beyond)) {
                    operands_.set_top(top);
                    beyond_ = beyond;
                    return fail();
                }
                ++top;
                continue;
            } else if (kind == classes::kBracket && bytes[p] == '[') {
                const size_t open = p++;
                hand_back();
                const bool read = read_container(RunningToken{pdf::lex::TokenType::ArrayOpen, open, {}, {}});
                take_back();
                if (!read) return false;
                continue;
            }
            hand_back();
            OperatorToken read;
            const Step step = lexer_step(read);
            if (step != Step::Operand && step != Step::Operator) return false;
            take_back();
            if (step == Step::Operator && !on_operator(read, top, beyond)) {
                hand_back();
                return true;
            }
        }
    }
    // The operation read last, its operator `name`, its operands up to
    // `top`, kept in `kept`, and the next one started: the operands kept
    // so far, where it starts.
    [[gnu::always_inline]] size_t keep_into(KeptOperation& kept, std::string_view name, const pdf::Object* top,
                                            bool beyond) {
        const size_t operands = size_t(top - operands_.data());
        kept.name_offset = uint32_t(name.data() - bytes_.data());
        kept.name_size = uint32_t(name.size());
        kept.operands = uint32_t(operands - operation_start_ - kept_items_);
        kept.items_and_beyond = uint32_t(kept_items_) | (beyond ? KeptOperation::kBeyond : 0);
        operation_start_ = operands;
        kept_items_ = 0;
        flat_array_taken_ = false;
        return operands;
    }
    // The scalar a token stands for, written into `out`; false for anything
    // else. Operands are written where they stay: a value built aside and
    // copied in at once is read back before its stores have landed.
    [[gnu::always_inline]] bool scalar(const RunningToken& token, pdf::Object& out) {
        using pdf::lex::TokenType;
        switch (token.type) {
            case TokenType::Integer: out = pdf::Object::make_integer(token.integer); return true;
            case TokenType::Real: out = pdf::Object::make_real(token.real); return true;
            case TokenType::LiteralString:
                if (token.text.size() > thresholds_.max_string) [[unlikely]]
                    long_literal(token.text);
                // Most strings stand as written, which the lexer saw while it read them.
                if (!lexer_.string_as_written()) return scalar_decoded(token, out);
                out = pdf::Object::make_string(token.text);
                return true;
            case TokenType::HexString: return hex_string(token, out);
            default: return scalar_decoded(token, out);
        }
    }
    // The plain tokens the reading loops read without the lexer, from a
    // position they keep in a local, as the lexer reads them. The loops
    // hand them the bytes and the thresholds in locals: members are loaded
    // again after every operand written, which might be one of them.
    // White space from `p`, passed: the content_byte_class of the byte that
    // ends it, white space at the end of the bytes.
    [[gnu::always_inline]] static uint8_t pass_plain_whitespace(std::string_view bytes, size_t& p) {
        namespace classes = content_byte_class;
        // Nearly every token follows one byte of white space or none: the
        // first two bytes are looked at before the loop, under one bound.
        uint8_t kind = classes::kWhitespace;
        if (p + 1 < bytes.size()) {
            kind = classes::kTable[uint8_t(bytes[p])];
            if (kind == classes::kWhitespace) kind = classes::kTable[uint8_t(bytes[++p])];
            if (kind != classes::kWhitespace) return kind;
        }
        while (p < bytes.size() && (kind = classes::kTable[uint8_t(bytes[p])]) == classes::kWhitespace) ++p;
        return kind;
    }
    // The number that read_short_number reads at `p`, written into `out`
    // and measured; false for any other word, and then `p` stays.
    [[gnu::always_inline]] static bool plain_number(std::string_view bytes, const ValueThresholds& limits, size_t& p,
                                                    pdf::Object& out, bool& beyond) {
        struct {
            pdf::lex::TokenType type;
            int64_t integer;
            float real;
        } number;
        if (!pdf::lex::read_short_number(bytes, p, number, p)) return false;
        if (number.type == pdf::lex::TokenType::Integer) {
            out = pdf::Object::make_integer(number.integer);
            beyond |= limits.integer_beyond(number.integer);
        } else {
            out = pdf::Object::make_real(number.real);
            beyond |= limits.real_beyond(number.real);
        }
        return true;
    }
    // The literal string opened at `p` when it closes, stands as written
    // and is within the thresholds, written into `out`; false for any
    // other, and then `p` stays.
    [[gnu::always_inline]] static bool plain_string(std::string_view bytes, const ValueThresholds& limits, size_t& p,
                                                    pdf::Object& out) {
        size_t close = std::string_view::npos;
#if defined(__SSE2__)
        // Nearly every string closes in the sixteen bytes after its (, before
        // any other parenthesis, backslash or carriage return: one block,
        // without the count of nested parentheses the whole reading keeps.
        if (bytes.size() - p > 16) {
            const char* const text = bytes.data() + p + 1;
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
            // ( and ) differ in bit 0 alone.
            const __m128i hit = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(char(0xFE))), _mm_set1_epi8('(')),
                             _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
                _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')));
            const unsigned mask = unsigned(_mm_movemask_epi8(hit));
            if (mask && text[__builtin_ctz(mask)] == ')') close = p + 1 + unsigned(__builtin_ctz(mask));
        }
#endif
        if (close == std::string_view::npos) {
            bool as_written = true;
            const std::optional<size_t> end = pdf::lex::literal_string_end(bytes, p, as_written);
            if (!end || !as_written) return false;
            close = *end - 1;
        }
        if (close - p - 1 > limits.max_string) return false;
        out = pdf::Object::make_string(std::string_view(bytes.data() + p + 1, close - p - 1));
        p = close + 1;
        return true;
    }
    // Whether the < at `p` opens a hexadecimal string, not a dictionary.
    static bool opens_hex_string(std::string_view bytes, size_t p) {
        return !(p + 1 < bytes.size() && bytes[p + 1] == '<');
    }
    // The hexadecimal string opened at `p`, decoded into `out` and measured,
    // with `p` past it; false when it does not read.
    [[gnu::always_inline]] bool plain_hex_string(const ValueThresholds& limits, size_t& p, pdf::Object& out,
                                                 bool& beyond) {
        if (!hex_string(RunningToken{pdf::lex::TokenType::HexString, p, {}, {}}, out)) return false;
        beyond |= may_lie_beyond(out, limits);
        p = lexer_.position();
        return true;
    }
    // A name without escapes, written into `out` and filed; false for one
    // with an escape, and then `p` stays.
    [[gnu::always_inline]] bool plain_name(std::string_view bytes, size_t& p, pdf::Object& out) {
        size_t end = p + 1;
        while (end < bytes.size() && pdf::lex::kPlainNameByte[uint8_t(bytes[end])]) ++end;
        if (end < bytes.size() && bytes[end] == '#') return false;
        const std::string_view name(bytes.data() + p + 1, end - p - 1);
        if (facts_) facts_->name(name);
        out = pdf::Object::make_name(name);
        p = end;
        return true;
    }
    // What one token the lexer reads makes of the operation: an operand
    // pushed, its operator, the end of the bytes, or a failure.
    enum class Step : uint8_t { Operand, Operator, End, Failed };
    [[gnu::noinline]] Step lexer_step(OperatorToken& op);
    // The array or dictionary that `token` opens, pushed; false when it does
    // not read.
    [[gnu::noinline]] bool read_container(const RunningToken& token);
    // The scalars that may need decoding; the rare ones kept out of line.
    [[gnu::noinline]] bool scalar_decoded(const RunningToken& token, pdf::Object& out);
    // The hexadecimal string the lexer found open at `token` (it gives no
    // more), decoded, with the lexer moved past it; false when it holds a
    // byte that is no digit or white space, or does not close.
    [[gnu::noinline]] bool hex_string(const RunningToken& token, pdf::Object& out);
    // The string from `open` when white space or another byte stands among
    // its digits, or the bytes or the store's room end too soon for sixteen
    // digits at a time: the way of the rare strings, out of the common way.
    [[gnu::noinline]] bool spaced_hex_string(size_t open, pdf::Object& out);
    // A literal string longer than the threshold, as written.
    [[gnu::noinline]] void long_literal(std::string_view string) {
        if (facts_) facts_->literal(string);
    }
    bool fail() {
        failed_ = true;
        return false;
    }
    // The array or dictionary that `token` opens; none when it does not read.
    // Sets `beyond_` when the value may lie beyond the thresholds.
    std::optional<pdf::Object> container(const RunningToken& token);
    // Inline in container, its one caller, which TJ calls at every show.
    [[gnu::always_inline]] inline std::optional<pdf::Object> flat_array();
    // Decoded bytes that live until the operator has run, or the operations
    // read ahead have: in storage every operator reuses, in the arena of the
    // run when longer than that storage.
    std::string_view keep(std::string_view bytes);
    // Where `size` bytes may be written into that storage, none when they do
    // not fit; what is written is kept by adding its length to kept_. Asked
    // for every string decoded: the storage that grows kept out of line.
    char* room_in_store(size_t size) {
        if (size <= store_.size() - kept_) [[likely]]
            return store_.data() + kept_;
        return grown_store(size);
    }
    [[gnu::noinline]] char* grown_store(size_t size);
    // The object reader's hexadecimal strings: white space passed over, an odd
    // final digit completed with 0, any other byte refused. `digits` tells
    // whether the digits were odd in number, and the NUL bytes among the
    // white space.
    struct HexDigits {
        bool odd = false;
        size_t nuls = 0;
    };
    // Inline in spaced_hex_string, its one caller.
    [[gnu::always_inline]] inline std::optional<std::string_view> decode_hex(std::string_view hex, HexDigits& digits);

    static constexpr size_t kMaxStoreSize = 64 * 1024;

    std::string_view bytes_;
    ContentLexer& lexer_;
    const ValueThresholds& thresholds_;
    LimitFactsCollector* facts_ = nullptr;
    bool failed_ = false;
    // Read ahead, the items and operands of each operation kept follow
    // those of the operations before.
    ObjectStack operands_;
    // The items of the operation's flat array, one operation at a time.
    ObjectStack items_;
    bool keeping_ = false;
    TrivialStack<KeptOperation> kept_operations_;
    size_t operation_start_ = 0;  // of the operation being read
    size_t kept_items_ = 0;       // of its flat array
    bool beyond_ = false;
    // Decoded strings and parsed containers of this run; names and strings
    // without escapes view the bytes.
    pdf::ObjectArena arena_;
    std::optional<pdf::ObjectParser> parser_;
    std::string scratch_;
    std::string hex_;
    pdf::Array flat_;
    bool flat_array_taken_ = false;
    std::string store_;
    size_t kept_ = 0;
    // Storage moved aside while what it keeps is still to run.
    std::vector<std::string> retired_stores_;
};


}  // namespace tessora::content
