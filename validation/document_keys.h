#pragma once
// The keys of the keyboard configuration and of the character validator document, with the kind
// of JSON value each is read from, its default and its enumeration: the one list that lint
// checks configurations with, and that the tests hold the readers, the JSON Schemas and the
// documentation's tables to (those are written by hand).

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zel {

// What a key's value is read with.
enum class KeyKind {
  Integer,   // intValue: a number, true/false, or a string of a decimal integer
  Boolean,   // boolValue: a boolean, a number, or a string
  String,    // a string, stored as it is
  JSONText,  // a string holding the JSON text of a character validator document
  List,      // a list of objects of the next level
};

struct EnumerationValue {
  int32_t value;
  std::string_view name;
};

struct Enumeration {
  std::string_view name;
  std::span<const EnumerationValue> values;

  // The name of a value of the table, or none for a value outside it.
  std::optional<std::string_view> nameOf(int64_t value) const;
};

struct DocumentKey;

// One level of a document: the configuration, the validator, a rule or a condition.
struct DocumentLevel {
  std::string_view name;
  std::span<const DocumentKey> keys;

  const DocumentKey* find(std::string_view key) const;
};

struct DocumentKey {
  std::string_view name;
  KeyKind kind;
  std::string_view defaultValue;   // as JSON, or "none"
  const Enumeration* enumeration;  // for an Integer key with a table, else null
  const DocumentLevel* elements;   // for a List, its objects; for JSONText, the document
};

const DocumentLevel& configurationLevel();
const DocumentLevel& characterValidatorLevel();  // the document under "characterValidatorJSON"

// Every enumeration the two documents use, in the order the documentation lists them.
std::span<const Enumeration* const> documentEnumerations();

}  // namespace zel
