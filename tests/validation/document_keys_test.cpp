// The key table against the readers, the JSON Schemas and the documentation's tables.

#include "validation/document_keys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/source_docs.h"
#include "validation/character_validator.h"
#include "validation/keyboard_configuration.h"

namespace zel {
namespace {

using zel::test::code;
using zel::test::sourceFile;
using zel::test::tableAfter;

// Every field of a configuration, as one printable value.
std::string fieldsOf(const ZELNativeKeyboardConfiguration& c) {
  // These strings are only compared with each other, so a field left out here could change without
  // expectReaderAgrees noticing. The validator counts only as present or absent, and -1 stands for
  // unset smart punctuation.
  std::ostringstream out;
  out << c.keyboardType() << ' ' << c.characterValidation() << ' ' << c.lineType() << ' '
      << c.autocapitalizationType() << ' ' << c.autofillType() << ' ' << c.returnKeyType() << ' '
      << c.autocorrection() << c.secure() << c.richTextEditing() << c.emojisAllowed() << c.hasNext()
      << ' ' << c.characterLimit() << ' ' << (c.characterValidator() != nullptr) << ' '
      << (c.smartPunctuation() ? int(*c.smartPunctuation()) : -1) << ' ' << c.unicodeLetters();
  return out.str();
}
// The string value shows only as present or absent, which is enough to tell a key that was read
// from one that was ignored.
std::string fieldsOf(const ZELCharacterCondition& c) {
  return std::to_string(c.conditionOperator()) + ' ' + std::to_string(c.conditionIntValue1()) +
         ' ' + std::to_string(c.conditionIntValue2()) + ' ' +
         std::to_string(c.conditionStringValue().has_value());
}
// Conditions show up through their count alone; what each holds is checked at the level below,
// with its own records.
std::string fieldsOf(const ZELCharacterRule& r) {
  return std::to_string(r.action()) + ' ' + std::to_string(r.actionIntValue()) + ' ' +
         std::to_string(r.conditions().size());
}
std::string fieldsOf(const ZELCharacterValidator& v) {
  return std::to_string(v.otherCharacterAction()) + ' ' +
         std::to_string(v.otherCharacterActionIntValue()) + ' ' + std::to_string(v.rules().size());
}

// A value of each JSON type that the reader of a key of this kind reads as something other than
// its default.
std::vector<JSONValue> valuesRead(KeyKind kind) {
  // A new kind needs its own case here: expectReaderAgrees calls front() on the result, which must
  // not be empty.
  switch (kind) {
    case KeyKind::Integer:
      // Integers are also expected from a fraction, a boolean and a numeric string. The check asks
      // only that the outcome differ from the default, not what number was read.
      return {3, 3.9, true, "3"};
    case KeyKind::Boolean:
      return {true, 2, "yes"};
    case KeyKind::String:
      return {"abc"};
    case KeyKind::JSONText:
      return {"{}"};
    case KeyKind::List:
      // One empty object is enough, as fieldsOf prints the size of a list.
      return {JSONValue::array({JSONValue::object()})};
  }
  return {};
}

// Each key of the level changes its own field, read as its kind says; a key the table does not
// list (the same name in another case) changes nothing.
template <typename Record>
void expectReaderAgrees(const DocumentLevel& level) {
  // The baseline is a record read from an empty object, so the defaults come from the reader
  // itself and not from the table.
  const std::string defaults = fieldsOf(Record(JSONValue::object()));
  std::set<std::string> changed;
  for (const DocumentKey& key : level.keys) {
    const std::string name(key.name);
    for (const JSONValue& value : valuesRead(key.kind)) {
      EXPECT_NE(fieldsOf(Record(JSONValue{{name, value}})), defaults) << name << ": " << value;
    }
    // Keys of one kind are all given the same first value, so two keys that set one field give the
    // same string and collapse in the set. Two Integer keys both writing 3 to it would leave one
    // entry for two keys, and the size check after the loop fails.
    changed.insert(fieldsOf(Record(JSONValue{{name, valuesRead(key.kind).front()}})));
    std::string other = name;
    // "lineType" becomes "LineType", which must be ignored. The cast to unsigned char is needed
    // because toupper is undefined for negative values.
    other[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(other[0])));
    EXPECT_EQ(fieldsOf(Record(JSONValue{{other, valuesRead(key.kind).front()}})), defaults);
  }
  EXPECT_EQ(changed.size(), level.keys.size()) << level.name << ": two keys, one field";
}

TEST(DocumentKeys, ReadersReadEveryKeyOfTheTable) {
  expectReaderAgrees<ZELNativeKeyboardConfiguration>(configurationLevel());
  const DocumentLevel& validator = characterValidatorLevel();
  expectReaderAgrees<ZELCharacterValidator>(validator);
  // Nested levels are reached through the elements of their parent key, so the links between
  // levels are exercised along with the readers.
  const DocumentLevel& rule = *validator.find("rules")->elements;
  expectReaderAgrees<ZELCharacterRule>(rule);
  expectReaderAgrees<ZELCharacterCondition>(*rule.find("conditions")->elements);
  // Addresses are compared, not contents: the key must lead to the very level object that
  // characterValidatorLevel() returns.
  EXPECT_EQ(configurationLevel().find("characterValidatorJSON")->elements, &validator);
}

TEST(DocumentKeys, EnumerationsMatchTheBridgesTypes) {
  // A few anchors; the full tables are checked against the documentation below.
  const auto nameIn = [](std::string_view key, int64_t value) {
    // A value without a name comes back as "-", which is what the checks on 8 and -1 below expect.
    // The key must have an enumeration, since the pointer is followed unchecked.
    return std::string(configurationLevel().find(key)->enumeration->nameOf(value).value_or("-"));
  };
  // Casting the bridge's own enumerator ties the table to its number, so renumbering either side
  // alone fails here.
  EXPECT_EQ(nameIn("keyboardType", static_cast<int32_t>(KeyboardType::NumbersAndPunctuation)),
            "NumbersAndPunctuation");
  EXPECT_EQ(nameIn("lineType", static_cast<int32_t>(LineType::MultiLineNewLine)),
            "MultiLineNewLine");
  EXPECT_EQ(nameIn("returnKeyType", static_cast<int32_t>(ReturnKeyType::Search)), "Search");
  EXPECT_EQ(nameIn("keyboardType", 8), "-");
  EXPECT_EQ(nameIn("autofillType", 18), "TelephoneNumber");
  EXPECT_EQ(nameIn("autofillType", -1), "-");
}

// How the schemas and the documentation name the JSON type of a key of each kind.
struct TypeNames {
  const char* schema;
  const char* documented;
};
TypeNames typeNames(KeyKind kind) {
  switch (kind) {
    case KeyKind::Integer:
      return {"integer", "integer"};
    case KeyKind::Boolean:
      return {"boolean", "boolean"};
    case KeyKind::String:
      return {"string", "string"};
    case KeyKind::JSONText:
      // JSON text is a plain string to the schema; only the documentation tells it apart from
      // KeyKind::String.
      return {"string", "string (JSON text)"};
    case KeyKind::List:
      return {"array", "list of objects"};
  }
  return {"", ""};
}

// The schema object of a level: its keys in order, their types, defaults and enumerations.
void expectSchemaAgrees(const JSONValue& schema, const DocumentLevel& level) {
  SCOPED_TRACE(std::string(level.name));
  EXPECT_EQ(schema["type"], "object");
  EXPECT_EQ(schema["additionalProperties"], false);
  const JSONValue& properties = schema["properties"];
  // Equal counts, together with every table key being found in the loop, mean that the schema has
  // no property the table lacks.
  ASSERT_EQ(properties.size(), level.keys.size());
  for (const DocumentKey& key : level.keys) {
    const std::string name(key.name);
    ASSERT_TRUE(properties.contains(name)) << name;
    const JSONValue& property = properties[name];
    EXPECT_EQ(property["type"], typeNames(key.kind).schema) << name;
    // "none" is a marker, not a value: the schema must then omit the default. Any other default is
    // JSON text and is parsed, so that a number is compared as a number and not as its spelling.
    if (key.defaultValue == "none") {
      EXPECT_FALSE(property.contains("default")) << name;
    } else {
      EXPECT_EQ(property["default"], JSONValue::parse(key.defaultValue)) << name;
    }
    // Without an enumeration this stays an empty array, and a property without "oneOf" also yields
    // one, so a stray "oneOf" fails the comparison.
    JSONValue expected = JSONValue::array();
    if (key.enumeration != nullptr) {
      for (const EnumerationValue& v : key.enumeration->values) {
        // For the value 18 of autofillType this gives an object with const 18 and title
        // "TelephoneNumber".
        expected.push_back({{"const", v.value}, {"title", std::string(v.name)}});
      }
    }
    JSONValue actual = JSONValue::array();
    // Only const and title are copied, so an option may carry other members. Arrays compare in
    // order, so the options must follow the table's order.
    for (const JSONValue& option : property.value("oneOf", JSONValue::array())) {
      actual.push_back({{"const", option["const"]}, {"title", option["title"]}});
    }
    EXPECT_EQ(actual, expected) << name;
  }
}

TEST(DocumentKeys, SchemasAgree) {
  const JSONValue configuration = JSONValue::parse(sourceFile("docs/configuration.schema.json"));
  EXPECT_EQ(configuration["$schema"], "https://json-schema.org/draft/2020-12/schema");
  expectSchemaAgrees(configuration, configurationLevel());
  // expectSchemaAgrees does not look at references, so the links from one schema object to the
  // next are checked separately here and below.
  EXPECT_EQ(configuration["properties"]["characterValidatorJSON"]["contentSchema"]["$ref"],
            "character-validator.schema.json");

  const JSONValue validator = JSONValue::parse(sourceFile("docs/character-validator.schema.json"));
  EXPECT_EQ(validator["$schema"], "https://json-schema.org/draft/2020-12/schema");
  expectSchemaAgrees(validator, characterValidatorLevel());
  EXPECT_EQ(validator["properties"]["rules"]["items"]["$ref"], "#/$defs/rule");
  const DocumentLevel& rule = *characterValidatorLevel().find("rules")->elements;
  expectSchemaAgrees(validator["$defs"]["rule"], rule);
  EXPECT_EQ(validator["$defs"]["rule"]["properties"]["conditions"]["items"]["$ref"],
            "#/$defs/condition");
  expectSchemaAgrees(validator["$defs"]["condition"], *rule.find("conditions")->elements);
}

void expectKeyTableAgrees(const std::string& markdown, const std::string& heading,
                          const DocumentLevel& level) {
  SCOPED_TRACE(heading);
  const auto rows = tableAfter(markdown, heading);
  // Rows are matched to keys by position, so the documentation must keep the table's order; equal
  // sizes also keep level.keys[i] in range.
  ASSERT_EQ(rows.size(), level.keys.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const DocumentKey& key = level.keys[i];
    ASSERT_GE(rows[i].size(), 3u);
    EXPECT_EQ(rows[i][0], code(key.name));
    EXPECT_EQ(rows[i][1], typeNames(key.kind).documented) << key.name;
    // The word none stands bare in the documentation, while a real default is formatted by code().
    EXPECT_EQ(rows[i][2], key.defaultValue == "none" ? "none" : code(key.defaultValue)) << key.name;
  }
}

TEST(DocumentKeys, DocumentationAgrees) {
  const std::string markdown = sourceFile("docs/configuration.md");
  expectKeyTableAgrees(markdown, "## Keys", configurationLevel());
  const DocumentLevel& validator = characterValidatorLevel();
  expectKeyTableAgrees(markdown, "### The validator object", validator);
  const DocumentLevel& rule = *validator.find("rules")->elements;
  expectKeyTableAgrees(markdown, "### A rule", rule);
  expectKeyTableAgrees(markdown, "### A condition", *rule.find("conditions")->elements);

  for (const Enumeration* enumeration : documentEnumerations()) {
    SCOPED_TRACE(std::string(enumeration->name));
    auto rows = tableAfter(markdown, "### " + code(enumeration->name));
    // back() needs at least one row. A failed ASSERT leaves the whole test, so the enumerations
    // after this one are then not checked.
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back()[0], "any other");  // what a value outside the table does
    // With the closing row gone, the remaining rows pair one to one with the enumeration's values,
    // in the same order.
    rows.pop_back();
    ASSERT_EQ(rows.size(), enumeration->values.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i][0], std::to_string(enumeration->values[i].value));
      EXPECT_EQ(rows[i][1], code(enumeration->values[i].name));
    }
  }
}

}  // namespace
}  // namespace zel
