// libFuzzer target that builds token trees directly, without the lexer, so
// that it reaches shapes no short source text makes: nesting thousands deep,
// of groups (invisible ones included) and of angle brackets, references and
// paths, inside the places of an item where the parser recurses.
//
// The bytes are a small program. The first byte picks the item the trees go
// into; then each byte is an instruction (low four bits) with an operand
// (high four bits) that appends to the stream being built, opens or closes a
// group, or repeats the last trees many times over. The item goes through
// the C ABI as the crate sends it; the output must decode against the input.
//
// A program of a few bytes builds tens of thousands of trees, so the target
// spends per tree only what the engine's input needs: the trees are nodes in
// one table, a group's children a range of indices, and a repeat appends the
// same indices again instead of copying trees; the wire bytes are written
// from that table in one pass. The loops that run per tree go through raw
// pointers: under UBSan's object-size check clang inlines none of
// std::vector's members, and calls to them took a tenth of the target's
// time. The memory of every table is kept for the next input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/support.h"
#include "host/wire_peer.h"

namespace {

using namespace zintel::host;

[[noreturn]] void fail(const char* what) { zintel::fuzz::fail("tree_fuzz", what); }

constexpr const char* kIdents[16] = {"Vec", "u8",   "T",   "dyn",   "for", "fn",  "impl",  "as",
                                     "x",   "Send", "mut", "const", "r",   "doc", "where", "a"};
constexpr char kPuncts[16] = {'<',  '>', '&', '*', ':', ',', '+', '=',
                              '\'', '!', '?', '#', '-', ';', '.', '|'};
constexpr const char* kLiterals[4] = {"1", "\"{0} {x:?}\"", "'c'", "\"\\u{202e}\""};
constexpr Delimiter kDelimiters[4] = {Delimiter::Parenthesis, Delimiter::Brace, Delimiter::Bracket,
                                      Delimiter::None};

// Keeps a run of instructions from building more than the fuzzer can use:
// every tree counts, those inside groups too.
constexpr size_t kMaxTrees = 1 << 15;

// Longer than any text of a tree here.
constexpr size_t kMaxText = 16;

// One tree: a leaf with its text, or a group whose children are
// `kids[first, first + count)`. A tree may be the child of many groups.
struct Node {
  uint8_t tag;  // wire::Tag
  char punct;
  Delimiter delimiter;
  const char* text;
  uint32_t first;
  uint32_t count;
  uint32_t size;  // the trees it stands for, itself included
};

class Trees {
 public:
  // Forgets every tree, keeping the memory for the next program's.
  void clear() {
    nodes_.clear();
    kids_.clear();
  }

  uint32_t ident(const char* text) { return add(Node{wire::kIdent, 0, {}, text, 0, 0, 1}); }
  uint32_t punct(char c, Spacing spacing = Spacing::Alone) {
    const uint8_t tag = spacing == Spacing::Joint ? wire::kPunctJoint : wire::kPunctAlone;
    return add(Node{tag, c, {}, nullptr, 0, 0, 1});
  }
  uint32_t literal(const char* text) { return add(Node{wire::kLiteral, 0, {}, text, 0, 0, 1}); }
  uint32_t group(Delimiter delimiter, const uint32_t* children, size_t count) {
    Node node{wire::kGroup,
              0,
              delimiter,
              nullptr,
              static_cast<uint32_t>(kids_.size()),
              static_cast<uint32_t>(count),
              1};
    const Node* nodes = nodes_.data();
    for (size_t i = 0; i < count; ++i) node.size += nodes[children[i]].size;
    kids_.insert(kids_.end(), children, children + count);
    return add(node);
  }
  uint32_t group(Delimiter delimiter, const std::vector<uint32_t>& children) {
    return group(delimiter, children.data(), children.size());
  }

  uint32_t size(uint32_t tree) const { return nodes_[tree].size; }

  // The request for the stream `top`, as the crate encodes it (pre-order,
  // each group followed by its children), in the first `length` bytes of
  // `out`; the number of its trees. `out` only grows: cut to the request,
  // it was filled with zeros again up to the next one's room.
  size_t encode(const std::vector<uint32_t>& top, std::vector<uint8_t>& out, size_t& length) {
    size_t trees = 0;
    for (uint32_t tree : top) trees += size(tree);
    // A tree takes at most a tag, a five-byte varint and its text (or a
    // delimiter and a count); the header, the flags and the count 10 bytes.
    const size_t most = 10 + trees * (6 + kMaxText);
    if (out.size() < most) out.resize(most);
    uint8_t* at = out.data();
    *at++ = wire::kMagic[0];
    *at++ = wire::kMagic[1];
    *at++ = wire::kMagic[2];
    *at++ = wire::kVersion;
    *at++ = 0;  // flags
    at = varint(at, top.size());
    // The groups being written, innermost last. A group is never inside
    // itself, so there are fewer of them than nodes.
    if (rests_.size() <= nodes_.size()) rests_.resize(nodes_.size() + 1);
    Rest* rests = rests_.data();
    size_t depth = 0;
    rests[depth++] = Rest{top.data(), top.data() + top.size()};
    const Node* nodes = nodes_.data();
    const uint32_t* kids = kids_.data();
    while (depth != 0) {
      Rest& rest = rests[depth - 1];
      if (rest.next == rest.end) {
        --depth;
        continue;
      }
      const Node& node = nodes[*rest.next++];
      *at++ = node.tag;
      switch (node.tag) {
        case wire::kPunctAlone:
        case wire::kPunctJoint:
          *at++ = static_cast<uint8_t>(node.punct);
          break;
        case wire::kGroup:
          *at++ = static_cast<uint8_t>(node.delimiter);
          at = varint(at, node.count);
          rests[depth++] = Rest{kids + node.first, kids + node.first + node.count};
          break;
        default:
          at = text(at, node.text);
          break;
      }
    }
    length = static_cast<size_t>(at - out.data());
    return trees;
  }

 private:
  uint32_t add(const Node& node) {
    nodes_.push_back(node);
    return static_cast<uint32_t>(nodes_.size() - 1);
  }

  static uint8_t* varint(uint8_t* at, size_t value) {
    while (value >= 0x80) {
      *at++ = static_cast<uint8_t>(value | 0x80);
      value >>= 7;
    }
    *at++ = static_cast<uint8_t>(value);
    return at;
  }

  // A text of at most kMaxText bytes: its one-byte length, then its bytes.
  static uint8_t* text(uint8_t* at, const char* s) {
    uint8_t* length = at++;
    while (*s != 0) *at++ = static_cast<uint8_t>(*s++);
    *length = static_cast<uint8_t>(at - length - 1);
    if (*length > kMaxText) fail("a text longer than kMaxText");
    return at;
  }

  // The children still to write of a group being written.
  struct Rest {
    const uint32_t* next;
    const uint32_t* end;
  };

  std::vector<Node> nodes_;
  std::vector<uint32_t> kids_;
  std::vector<Rest> rests_;
};

class Builder {
 public:
  explicit Builder(Trees& trees) : trees_(trees) {}

  // The top stream the program `data` builds; the next program's reuses
  // its memory.
  const std::vector<uint32_t>& run(const uint8_t* data, size_t size) {
    opens_.assign(1, Open{Delimiter::None, 0});
    streams_.clear();
    count_ = 0;
    for (size_t i = 0; i < size; ++i) step(data[i] & 0x0F, data[i] >> 4);
    while (opens_.size() > 1) close();
    return streams_;
  }

 private:
  // A stream being built: its trees are `streams_[begin, end)`, the streams
  // opened inside it after them.
  struct Open {
    Delimiter delimiter;
    size_t begin;
  };

  const uint32_t* top() const { return streams_.data() + opens_.back().begin; }
  size_t top_size() const { return streams_.size() - opens_.back().begin; }

  void push(uint32_t tree) {
    if (count_ < kMaxTrees) {
      streams_.push_back(tree);
      ++count_;
    }
  }

  // The current stream as a group of `delimiter`, in place of its trees.
  void wrap(Delimiter delimiter) {
    const uint32_t group = trees_.group(delimiter, top(), top_size());
    streams_.resize(opens_.back().begin);
    push(group);
  }

  void close() {
    const Delimiter delimiter = opens_.back().delimiter;
    // Past the limit the group is left out, trees and all.
    const uint32_t group = count_ < kMaxTrees ? trees_.group(delimiter, top(), top_size()) : 0;
    streams_.resize(opens_.back().begin);
    opens_.pop_back();
    if (count_ < kMaxTrees) push(group);
  }

  void step(uint8_t op, uint8_t arg) {
    switch (op) {
      case 0:
      case 1:
        push(trees_.ident(kIdents[arg]));
        break;
      case 2:
      case 3:
        push(trees_.punct(kPuncts[arg], op == 3 ? Spacing::Joint : Spacing::Alone));
        break;
      case 4:
        push(trees_.literal(kLiterals[arg & 3]));
        break;
      case 5:
        opens_.push_back(Open{kDelimiters[arg & 3], streams_.size()});
        break;
      case 6:
        if (opens_.size() > 1) close();
        break;
      case 7: {
        // The last (arg % 4 + 1) trees again, 16^(arg / 4) times: up to
        // thousands of `Vec <` or `&` in a row.
        size_t width = (arg & 3) + 1;
        size_t times = size_t{1} << ((arg >> 2) * 4);
        if (top_size() < width) break;
        uint32_t unit[4];
        size_t size = 0;
        for (size_t i = 0; i < width; ++i) {
          unit[i] = streams_[streams_.size() - width + i];
          size += trees_.size(unit[i]);
        }
        // As many times as fit within kMaxTrees, in one step.
        const size_t copies = std::min(times, (kMaxTrees - count_) / size);
        const size_t end = streams_.size();
        streams_.resize(end + copies * width);
        uint32_t* to = streams_.data() + end;
        for (size_t i = 0; i < copies * width; ++i) to[i] = unit[i % width];
        count_ += copies * size;
        break;
      }
      case 8: {
        // Wraps the whole current stream in 16^(arg / 4) .. groups deep.
        size_t depth = size_t{1} << ((arg >> 2) * 4);
        for (size_t d = 0; d < depth && count_ < kMaxTrees; ++d) wrap(kDelimiters[arg & 3]);
        break;
      }
      default:
        push(trees_.ident(kIdents[(op + arg) & 15]));
        break;
    }
  }

  Trees& trees_;
  std::vector<Open> opens_;
  std::vector<uint32_t> streams_;
  size_t count_ = 0;
};

// The item the trees go into, chosen by `kind`, in `out`.
void item(Trees& t, uint8_t kind, const std::vector<uint32_t>& trees, std::vector<uint32_t>& out) {
  auto doc = [&t]() {
    const uint32_t inner[] = {t.ident("doc"), t.punct('='), t.literal("\"{0}\"")};
    return t.group(Delimiter::Bracket, inner, 3);
  };
  auto append = [](std::vector<uint32_t>& to, const std::vector<uint32_t>& from) {
    to.insert(to.end(), from.begin(), from.end());
  };
  out.clear();
  out.push_back(t.punct('#'));
  out.push_back(doc());
  switch (kind % 6) {
    case 0:  // a tuple field's type: struct S(⟨trees⟩);
      append(out, {t.ident("struct"), t.ident("S"), t.group(Delimiter::Parenthesis, trees),
                   t.punct(';')});
      break;
    case 1:  // generics: struct S<⟨trees⟩>;
      append(out, {t.ident("struct"), t.ident("S"), t.punct('<')});
      append(out, trees);
      append(out, {t.punct('>'), t.punct(';')});
      break;
    case 2: {  // a where clause: struct S(u8) where ⟨trees⟩;
      const uint32_t u8[] = {t.ident("u8")};
      append(out, {t.ident("struct"), t.ident("S"), t.group(Delimiter::Parenthesis, u8, 1),
                   t.ident("where")});
      append(out, trees);
      out.push_back(t.punct(';'));
      break;
    }
    case 3: {  // a field attribute: struct S(#[⟨trees⟩] u8);
      const uint32_t field[] = {t.punct('#'), t.group(Delimiter::Bracket, trees), t.ident("u8")};
      append(out, {t.ident("struct"), t.ident("S"), t.group(Delimiter::Parenthesis, field, 3),
                   t.punct(';')});
      break;
    }
    case 4: {  // a discriminant: enum E { #[doc…] A = ⟨trees⟩ }
      std::vector<uint32_t> body = {t.punct('#'), doc(), t.ident("A"), t.punct('=')};
      append(body, trees);
      append(out, {t.ident("enum"), t.ident("E"), t.group(Delimiter::Brace, body)});
      break;
    }
    default:  // the trees as they are, after the doc attribute
      append(out, trees);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // Kept from one input to the next, so that their memory is not mapped
  // afresh (and faulted in) for every input: the fuzzer runs one at a time.
  static Trees trees;
  static Builder builder(trees);
  static std::vector<uint32_t> top;
  static std::vector<uint8_t> bytes;
  static std::vector<const TokenTree*> input;
  trees.clear();
  item(trees, data[0], builder.run(data + 1, size - 1), top);
  size_t length = 0;
  const size_t count = trees.encode(top, bytes, length);
  uint8_t* out = nullptr;
  size_t out_len = 0;
  uint32_t status = zintel_v1_expand(bytes.data(), length, &out, &out_len);
  if (status == wire::kOk) {
    // The crate's decoder only copies a tree of the input where the output
    // refers to it: whether the output decodes (its form, and every span and
    // reference within the input's trees) depends on their number alone, so
    // one tree stands in for each.
    static const TokenTree stand_in = Punct('#', Spacing::Alone, Span::call_site());
    // Every element is the stand-in, those the last input left too.
    input.resize(count, &stand_in);
    try {
      (void)wire::decode_output(out, out_len, input);
    } catch (const wire::WireError&) {
      fail("output the crate cannot decode");
    }
  } else if (status != wire::kPanic) {
    fail("a well-formed input was refused");
  }
  zintel_v1_free(out, out_len);
  return 0;
}
