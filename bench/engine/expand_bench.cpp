// The engine alone, the way the crate calls it: input wire bytes in, output
// wire bytes out, through `zintel_v1_expand`. Items are lexed and encoded
// once, before timing; each iteration is one derive call.
//
// Items/s counts derive calls, and the "tokens" counter is input token trees
// per second, so items of different sizes compare per token too.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/lexer.h"
#include "host/wire_peer.h"

namespace {

struct Input {
  std::vector<uint8_t> bytes;
  size_t trees = 0;
};

Input encode(std::string_view source) {
  zintel::host::LexResult lexed = zintel::host::lex(source);
  if (const zintel::host::LexError* error = std::get_if<zintel::host::LexError>(&lexed)) {
    std::fprintf(stderr, "expand_bench: cannot lex an input: %s\n", error->message.c_str());
    std::abort();
  }
  const zintel::host::TokenStream& tokens = std::get<zintel::host::Lexed>(lexed).tokens;
  Input input{zintel::host::wire::encode_input(tokens),
              zintel::host::wire::preorder(tokens).size()};
  // An input that does not expand would time the error path instead.
  uint8_t* out = nullptr;
  size_t out_len = 0;
  const uint32_t status = zintel_v1_expand(input.bytes.data(), input.bytes.size(), &out, &out_len);
  const std::vector<const zintel::host::TokenTree*> table = zintel::host::wire::preorder(tokens);
  const bool ok = status == zintel::host::wire::kOk &&
                  !zintel::host::wire::decode_output(out, out_len, table).empty();
  zintel_v1_free(out, out_len);
  if (!ok) {
    std::fprintf(stderr, "expand_bench: an input does not expand (status %u)\n", status);
    std::abort();
  }
  return input;
}

constexpr std::string_view kUnitStruct = R"(
/// The operation was cancelled
pub struct Cancelled;
)";

constexpr std::string_view kNamedStruct = R"(
/// Cannot open {path}: error {code:#x} after {retries} attempts
#[derive(Debug)]
pub struct OpenError {
    pub path: String,
    code: u32,
    pub(crate) retries: usize,
}
)";

// The enum of bench/compile: every field shape and a debug placeholder.
constexpr std::string_view kEnum = R"(
/// Errors of stage 7
pub enum Error7 {
    /// the operation was cancelled
    Unit,
    /// cannot open file number {0}
    One(u32),
    /// offset {0} is past the end at {1}
    Two(u32, u64),
    /// syntax error at {line}:{column}
    Named { line: u32, column: u32 },
    /// unexpected token {s:?}
    Quoted { s: String },
    /// no more input
    Last,
}
)";

constexpr std::string_view kPrefixedEnum = R"(
/// Config error
#[prefix_enum_doc_attributes]
pub enum ConfigError {
    /// missing key {0}
    Missing(String),
    /// {line}: unexpected {found:?}
    Syntax { line: usize, found: char },
    #[zintel("file is empty")]
    Empty,
}
)";

constexpr std::string_view kGenericWhere = R"(
/// {left} and {right:?} ({count} times)
pub struct Pair7<A, B>
where
    A: ::core::fmt::Display,
    B: ::core::fmt::Debug + Clone,
{
    pub left: A,
    pub right: B,
    pub count: usize,
}
)";

// Unbounded parameters get a `Display` bound added to the where clause.
constexpr std::string_view kGenericUnbounded = R"(
/// {key} = {value} in {0:?}
pub struct Entry<'a, K, V, const N: usize = 4>
where
    K: 'a,
{
    key: &'a K,
    value: V,
    list: [u8; N],
}
)";

void expand(benchmark::State& state, std::string_view source) {
  const Input input = encode(source);
  size_t out_bytes = 0;
  for (auto _ : state) {
    uint8_t* out = nullptr;
    size_t out_len = 0;
    const uint32_t status =
        zintel_v1_expand(input.bytes.data(), input.bytes.size(), &out, &out_len);
    benchmark::DoNotOptimize(status);
    benchmark::DoNotOptimize(out);
    out_bytes = out_len;
    zintel_v1_free(out, out_len);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["tokens"] = benchmark::Counter(
      static_cast<double>(input.trees) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["in_trees"] = static_cast<double>(input.trees);
  state.counters["out_bytes"] = static_cast<double>(out_bytes);
}

BENCHMARK_CAPTURE(expand, unit_struct, kUnitStruct);
BENCHMARK_CAPTURE(expand, named_struct, kNamedStruct);
BENCHMARK_CAPTURE(expand, enum_6_variants, kEnum);
BENCHMARK_CAPTURE(expand, prefixed_enum, kPrefixedEnum);
BENCHMARK_CAPTURE(expand, generic_where, kGenericWhere);
BENCHMARK_CAPTURE(expand, generic_unbounded, kGenericUnbounded);

}  // namespace

BENCHMARK_MAIN();
