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
#include <cstddef>
#include <cstdint>
#include <string>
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

class Builder {
 public:
  void run(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) step(data[i] & 0x0F, data[i] >> 4);
    while (stack_.size() > 1) close();
  }

  TokenStream take() { return std::move(stack_.front().stream); }

 private:
  struct Open {
    Delimiter delimiter;
    TokenStream stream;
  };

  TokenStream& top() { return stack_.back().stream; }

  void push(TokenTree tree) {
    if (count_ < kMaxTrees) {
      top().push_back(std::move(tree));
      ++count_;
    }
  }

  void close() {
    Open done = std::move(stack_.back());
    stack_.pop_back();
    push(Group(done.delimiter, std::move(done.stream), Span::call_site()));
  }

  void step(uint8_t op, uint8_t arg) {
    switch (op) {
      case 0:
      case 1:
        push(Ident(kIdents[arg], Span::call_site()));
        break;
      case 2:
      case 3:
        push(Punct(kPuncts[arg], op == 3 ? Spacing::Joint : Spacing::Alone, Span::call_site()));
        break;
      case 4:
        push(Literal(kLiterals[arg & 3], Span::call_site()));
        break;
      case 5:
        stack_.push_back(Open{kDelimiters[arg & 3], {}});
        break;
      case 6:
        if (stack_.size() > 1) close();
        break;
      case 7: {
        // The last (arg % 4 + 1) trees again, 16^(arg / 4) times: up to
        // thousands of `Vec <` or `&` in a row.
        size_t width = (arg & 3) + 1;
        size_t times = size_t{1} << ((arg >> 2) * 4);
        TokenStream& s = top();
        if (s.size() < width) break;
        TokenStream unit(s.end() - static_cast<std::ptrdiff_t>(width), s.end());
        size_t size = 0;
        for_each_preorder(unit, [&size](const TokenTree&) {
          ++size;
          return true;
        });
        for (size_t t = 0; t < times && count_ + size <= kMaxTrees; ++t) {
          s.insert(s.end(), unit.begin(), unit.end());
          count_ += size;
        }
        break;
      }
      case 8: {
        // Wraps the whole current stream in 16^(arg / 4) .. groups deep.
        size_t depth = size_t{1} << ((arg >> 2) * 4);
        for (size_t d = 0; d < depth && count_ < kMaxTrees; ++d) {
          TokenStream inner = std::move(top());
          top().clear();
          push(Group(kDelimiters[arg & 3], std::move(inner), Span::call_site()));
        }
        break;
      }
      default:
        push(Ident(kIdents[(op + arg) & 15], Span::call_site()));
        break;
    }
  }

  std::vector<Open> stack_{1};
  size_t count_ = 0;
};

TokenTree ident(const char* text) { return Ident(text, Span::call_site()); }
TokenTree punct(char c) { return Punct(c, Spacing::Alone, Span::call_site()); }
TokenTree doc() {
  TokenStream inner = {ident("doc"), punct('='), Literal("\"{0}\"", Span::call_site())};
  return Group(Delimiter::Bracket, std::move(inner), Span::call_site());
}

// The item the trees go into, chosen by `kind`.
TokenStream item(uint8_t kind, TokenStream trees) {
  TokenStream out = {punct('#'), doc()};
  switch (kind % 6) {
    case 0:  // a tuple field's type: struct S(⟨trees⟩);
      out.insert(out.end(), {ident("struct"), ident("S")});
      out.push_back(Group(Delimiter::Parenthesis, std::move(trees), Span::call_site()));
      out.push_back(punct(';'));
      break;
    case 1:  // generics: struct S<⟨trees⟩>;
      out.insert(out.end(), {ident("struct"), ident("S"), punct('<')});
      out.insert(out.end(), std::make_move_iterator(trees.begin()),
                 std::make_move_iterator(trees.end()));
      out.insert(out.end(), {punct('>'), punct(';')});
      break;
    case 2:  // a where clause: struct S(u8) where ⟨trees⟩;
      out.insert(out.end(), {ident("struct"), ident("S")});
      out.push_back(Group(Delimiter::Parenthesis, {ident("u8")}, Span::call_site()));
      out.push_back(ident("where"));
      out.insert(out.end(), std::make_move_iterator(trees.begin()),
                 std::make_move_iterator(trees.end()));
      out.push_back(punct(';'));
      break;
    case 3: {  // a field attribute: struct S(#[⟨trees⟩] u8);
      TokenStream field = {punct('#')};
      field.push_back(Group(Delimiter::Bracket, std::move(trees), Span::call_site()));
      field.push_back(ident("u8"));
      out.insert(out.end(), {ident("struct"), ident("S")});
      out.push_back(Group(Delimiter::Parenthesis, std::move(field), Span::call_site()));
      out.push_back(punct(';'));
      break;
    }
    case 4: {  // a discriminant: enum E { #[doc…] A = ⟨trees⟩ }
      TokenStream body = {punct('#'), doc(), ident("A"), punct('=')};
      body.insert(body.end(), std::make_move_iterator(trees.begin()),
                  std::make_move_iterator(trees.end()));
      out.insert(out.end(), {ident("enum"), ident("E")});
      out.push_back(Group(Delimiter::Brace, std::move(body), Span::call_site()));
      break;
    }
    default:  // the trees as they are, after the doc attribute
      out.insert(out.end(), std::make_move_iterator(trees.begin()),
                 std::make_move_iterator(trees.end()));
      break;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Builder builder;
  builder.run(data + 1, size - 1);
  const TokenStream input = item(data[0], builder.take());
  std::vector<uint8_t> bytes = wire::encode_input(input);
  uint8_t* out = nullptr;
  size_t out_len = 0;
  uint32_t status = zintel_v1_expand(bytes.data(), bytes.size(), &out, &out_len);
  if (status == wire::kOk) {
    try {
      (void)wire::decode_output(out, out_len, wire::preorder(input));
    } catch (const wire::WireError&) {
      fail("output the crate cannot decode");
    }
  } else if (status != wire::kPanic) {
    fail("a well-formed input was refused");
  }
  zintel_v1_free(out, out_len);
  return 0;
}
