#include "kicad_reader_support.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace router::kicad::testing {
namespace {

struct Token {
  enum Kind { Open, Close, Word } kind;
  std::string text;  // words only, unescaped
};

// Splits the text into parentheses and words; quoted words may hold escaped
// quotes and parentheses.
std::vector<Token> Tokenize(std::string_view text) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
    } else if (c == '(') {
      tokens.push_back({Token::Open, {}});
      ++i;
    } else if (c == ')') {
      tokens.push_back({Token::Close, {}});
      ++i;
    } else if (c == '"') {
      std::string word;
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        word.push_back(text[i]);
      }
      ++i;
      tokens.push_back({Token::Word, word});
    } else {
      const size_t start = i;
      while (i < text.size() && std::string_view(" \t\r\n()").find(text[i]) == std::string_view::npos) ++i;
      tokens.push_back({Token::Word, std::string(text.substr(start, i - start))});
    }
  }
  return tokens;
}

bool AllDigits(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

uint64_t BoardListCounts::Nets() const {
  uint64_t undeclared = 0;
  for (const std::string& name : used_names) {
    if (declared_names.count(name) == 0) ++undeclared;
  }
  return declared_nets + undeclared;
}

BoardListCounts CountBoardLists(std::string_view text) {
  const std::vector<Token> tokens = Tokenize(text);
  BoardListCounts counts;
  // For every open list: its head and its depth (root = 1).
  std::vector<std::string> heads;
  std::vector<bool> has_keepout;
  for (size_t t = 0; t < tokens.size(); ++t) {
    const Token& token = tokens[t];
    if (token.kind == Token::Close) {
      if (heads.size() == 2 && heads[1] == "zone") (has_keepout.back() ? counts.rule_areas : counts.zones)++;
      heads.pop_back();
      has_keepout.pop_back();
      continue;
    }
    if (token.kind == Token::Word) continue;
    const std::string head = t + 1 < tokens.size() && tokens[t + 1].kind == Token::Word ? tokens[t + 1].text : "";
    const size_t depth = heads.size() + 1;
    if (depth == 2) {
      if (head == "footprint") ++counts.footprints;
      if (head == "module") ++counts.module_lists;
      if (head == "segment") ++counts.tracks;
      if (head == "arc") ++counts.arcs;
      if (head == "via") ++counts.vias;
    }
    if (depth == 3 && heads[1] == "footprint" && head == "pad") ++counts.pads;
    if (depth == 3 && heads[1] == "zone" && head == "keepout") has_keepout.back() = true;
    if (depth == 3 && heads[1] == "layers") {
      // A layer entry: (number name type ...), at least three elements.
      size_t elements = 0;
      for (size_t u = t + 1; u < tokens.size() && tokens[u].kind == Token::Word; ++u) ++elements;
      if (elements >= 3) ++counts.layers;
    }
    if (head == "net" || head == "net_name") {
      std::vector<std::string> words;
      for (size_t u = t + 2; u < tokens.size() && tokens[u].kind == Token::Word; ++u) words.push_back(tokens[u].text);
      std::string name;
      if (head == "net_name" && !words.empty()) {
        name = words[0];
      } else if (words.size() >= 2) {
        name = words[1];
      } else if (words.size() == 1 && !AllDigits(words[0])) {
        name = words[0];
      }
      if (depth == 2 && head == "net") {
        ++counts.declared_nets;
        if (!name.empty()) counts.declared_names.insert(name);
      } else if (!name.empty()) {
        counts.used_names.insert(name);
      }
    }
    heads.push_back(head);
    has_keepout.push_back(false);
  }
  return counts;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot open " + path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace router::kicad::testing
