// JSON text: quoting, whole value trees and objects written member by member.

#include <charconv>

#include "core/json.h"

namespace router::json {
namespace {

void AppendQuoted(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out.push_back(kHex[byte >> 4]);
          out.push_back(kHex[byte & 0xF]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

void AppendInteger(std::string& out, int64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

}  // namespace

std::string Quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  AppendQuoted(out, text);
  return out;
}

std::string Write(const Value& value) {
  // Written with an explicit stack, so a deep tree built by code cannot
  // exhaust the call stack.
  struct Frame {
    const Value* list;
    size_t next;
  };
  std::string out;
  std::vector<Frame> stack;
  const auto open = [&out, &stack](const Value& v) {
    switch (v.kind()) {
      case Value::Kind::Null:
        out += "null";
        break;
      case Value::Kind::Flag:
        out += v.AsFlag() ? "true" : "false";
        break;
      case Value::Kind::Integer:
        AppendInteger(out, v.AsInteger());
        break;
      case Value::Kind::Text:
        AppendQuoted(out, v.AsText());
        break;
      case Value::Kind::Object:
        out.push_back('{');
        stack.push_back(Frame{&v, 0});
        break;
      case Value::Kind::Array:
        out.push_back('[');
        stack.push_back(Frame{&v, 0});
        break;
    }
  };
  open(value);
  while (!stack.empty()) {
    const Frame frame = stack.back();
    if (frame.list->IsObject()) {
      const Object& object = frame.list->AsObject();
      if (frame.next == object.size()) {
        out.push_back('}');
        stack.pop_back();
        continue;
      }
      if (frame.next > 0) out.push_back(',');
      ++stack.back().next;
      AppendQuoted(out, object[frame.next].first);
      out.push_back(':');
      open(object[frame.next].second);
    } else {
      const Array& array = frame.list->AsArray();
      if (frame.next == array.size()) {
        out.push_back(']');
        stack.pop_back();
        continue;
      }
      if (frame.next > 0) out.push_back(',');
      ++stack.back().next;
      open(array[frame.next]);
    }
  }
  return out;
}

ObjectWriter& ObjectWriter::Key(std::string_view key) {
  body.push_back(body.empty() ? '{' : ',');
  AppendQuoted(body, key);
  body.push_back(':');
  return *this;
}

ObjectWriter& ObjectWriter::Text(std::string_view key, std::string_view value) {
  Key(key);
  AppendQuoted(body, value);
  return *this;
}

ObjectWriter& ObjectWriter::Integer(std::string_view key, int64_t value) {
  Key(key);
  AppendInteger(body, value);
  return *this;
}

ObjectWriter& ObjectWriter::Flag(std::string_view key, bool value) {
  Key(key);
  body += value ? "true" : "false";
  return *this;
}

ObjectWriter& ObjectWriter::Raw(std::string_view key, std::string_view json) {
  Key(key);
  body.append(json);
  return *this;
}

ObjectWriter& ObjectWriter::Texts(std::string_view key, const std::vector<std::string>& values) {
  Key(key);
  body.push_back('[');
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) body.push_back(',');
    AppendQuoted(body, values[i]);
  }
  body.push_back(']');
  return *this;
}

std::string ObjectWriter::Str() const { return body.empty() ? std::string("{}") : body + "}"; }

}  // namespace router::json
