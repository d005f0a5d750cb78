#include "platform/token.h"

#include "platform/literal.h"

namespace zintel {

Literal Literal::string(std::string_view value, Span span) {
  return Literal(string_literal_source(value), span);
}

Span TokenTree::span() const {
  return std::visit([](const auto& tree) { return tree.span; }, static_cast<const variant&>(*this));
}

uint32_t TokenTree::origin() const {
  return std::visit([](const auto& tree) { return tree.origin; },
                    static_cast<const variant&>(*this));
}

TokenBuilder& TokenBuilder::ident(std::string_view text) {
  out_.emplace_back(Ident(std::string(text), span_));
  return *this;
}

TokenBuilder& TokenBuilder::punct(char c, Spacing spacing) {
  out_.emplace_back(Punct(c, spacing, span_));
  return *this;
}

TokenBuilder& TokenBuilder::op(std::string_view chars) {
  for (size_t i = 0; i < chars.size(); ++i) {
    punct(chars[i], i + 1 < chars.size() ? Spacing::Joint : Spacing::Alone);
  }
  return *this;
}

TokenBuilder& TokenBuilder::string(std::string_view value) {
  out_.emplace_back(Literal::string(value, span_));
  return *this;
}

TokenBuilder& TokenBuilder::group(Delimiter delimiter, TokenStream inner) {
  out_.emplace_back(Group(delimiter, std::move(inner), span_));
  return *this;
}

TokenBuilder& TokenBuilder::append(TokenTree tree) {
  out_.push_back(std::move(tree));
  return *this;
}

TokenBuilder& TokenBuilder::append(const TokenStream& stream) {
  out_.insert(out_.end(), stream.begin(), stream.end());
  return *this;
}

TokenBuilder& TokenBuilder::append(TokenStream&& stream) {
  out_.insert(out_.end(), std::make_move_iterator(stream.begin()),
              std::make_move_iterator(stream.end()));
  return *this;
}

}  // namespace zintel
