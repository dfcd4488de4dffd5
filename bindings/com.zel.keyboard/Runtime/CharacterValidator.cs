// A custom character validator: rules tried in order, the first whose conditions all hold
// deciding what a typed character becomes; when none applies, OtherCharacterAction decides.
// Character codes are UTF-16 code units (65 for 'A'). Built with object and collection
// initialisers, it serialises to the validator document the bridge reads.

using System;
using System.Collections.Generic;
using System.Text;

namespace Zel.Keyboard
{
    public enum CharacterAction
    {
        Allow = 0,
        Reject = 1,
        ToUpperCase = 2,
        ToLowerCase = 3,
        // Puts the low 16 bits of the action's int value in place of the character; 0 rejects.
        Replace = 4,
    }

    // c is the typed character, pos where it goes, X and Y are IntValue1 and IntValue2, n how
    // often c occurs in the text so far.
    public enum ConditionOperator
    {
        CharacterEquals = 0,                // c = X
        CharacterLessThan = 1,              // c < X
        CharacterLessThanOrEqual = 2,       // c <= X
        CharacterGreaterThan = 3,           // c > X
        CharacterGreaterThanOrEqual = 4,    // c >= X
        CharacterInRange = 5,               // X <= c <= Y
        CharacterInRangeExclusive = 6,      // X < c < Y
        CharacterInString = 7,              // StringValue contains c
        PositionEquals = 8,                 // pos = X
        PositionLessThan = 9,               // pos < X
        PositionLessThanOrEqual = 10,       // pos <= X
        PositionGreaterThan = 11,           // pos > X
        PositionGreaterThanOrEqual = 12,    // pos >= X
        PositionInRange = 13,               // X <= pos <= Y
        PositionInRangeExclusive = 14,      // X < pos < Y
        OccurrencesLessThan = 15,           // n < Y
        OccurrencesLessThanOrEqual = 16,    // n <= Y
        OccurrencesGreaterThan = 17,        // n > Y
        OccurrencesGreaterThanOrEqual = 18, // n >= Y
        RepeatsPreviousCharacter = 19,      // the character before pos is c
    }

    public sealed class CharacterCondition
    {
        public ConditionOperator Operator { get; set; }
        public int IntValue1 { get; set; }
        public int IntValue2 { get; set; }
        // The characters of CharacterInString; null leaves the key out, and the test never holds.
        public string StringValue { get; set; }

        internal string ToJson()
        {
            var json = new JsonObjectWriter();
            json.Number("conditionOperator", (int)Operator);
            json.Number("conditionIntValue1", IntValue1);
            json.Number("conditionIntValue2", IntValue2);
            json.String("conditionStringValue", StringValue);
            return json.Close();
        }
    }

    public sealed class CharacterRule
    {
        public CharacterRule() { Conditions = new List<CharacterCondition>(); }

        public CharacterAction Action { get; set; }
        public int ActionIntValue { get; set; }
        // All must hold for the rule to apply; a rule without conditions never applies.
        public List<CharacterCondition> Conditions { get; set; }

        internal string ToJson()
        {
            var json = new JsonObjectWriter();
            json.Raw("conditions", CharacterValidator.Array(Conditions, c => c.ToJson()));
            json.Number("action", (int)Action);
            json.Number("actionIntValue", ActionIntValue);
            return json.Close();
        }
    }

    public sealed class CharacterValidator
    {
        public CharacterValidator() { Rules = new List<CharacterRule>(); }

        public List<CharacterRule> Rules { get; set; }
        public CharacterAction OtherCharacterAction { get; set; }
        public int OtherCharacterActionIntValue { get; set; }

        // The validator document as JSON text.
        public string ToJson()
        {
            var json = new JsonObjectWriter();
            json.Raw("rules", Array(Rules, r => r.ToJson()));
            json.Number("otherCharacterAction", (int)OtherCharacterAction);
            json.Number("otherCharacterActionIntValue", OtherCharacterActionIntValue);
            return json.Close();
        }

        internal static string Array<T>(List<T> items, Func<T, string> toJson)
        {
            var text = new StringBuilder("[");
            if (items != null)
            {
                foreach (T item in items)
                {
                    // A null element is left out: it would mean nothing to the bridge.
                    if (item == null) continue;
                    if (text.Length > 1) text.Append(',');
                    text.Append(toJson(item));
                }
            }
            return text.Append(']').ToString();
        }
    }
}
