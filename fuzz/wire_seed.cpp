// wire_seed SOURCE OUT: lexes the Rust item in SOURCE and writes its wire
// form, as the crate would send it to the engine, to OUT.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <variant>

#include "host/lexer.h"
#include "host/wire_peer.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: wire_seed SOURCE OUT\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  zintel::host::LexResult result = zintel::host::lex(source);
  const auto* lexed = std::get_if<zintel::host::Lexed>(&result);
  if (lexed == nullptr) return 1;  // not every golden input lexes
  std::vector<uint8_t> bytes = zintel::host::wire::encode_input(lexed->tokens);
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return out ? 0 : 1;
}
