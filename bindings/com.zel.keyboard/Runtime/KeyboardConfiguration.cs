// The keyboard configuration sent with each show request, and its enumerations, numbered as the
// bridge reads them. A property left unset is left out of the JSON, so the bridge's default
// applies.

using System.Globalization;
using System.Text;

namespace Zel.Keyboard
{
    public enum KeyboardType
    {
        Default = 0,
        ASCIICapable = 1,
        DecimalPad = 2,
        URL = 3,
        NumberPad = 4,
        PhonePad = 5,
        EmailAddress = 6,
        NumbersAndPunctuation = 7,
    }

    public enum CharacterValidation
    {
        None = 0,
        Integer = 1,
        Decimal = 2,
        Alphanumeric = 3,
        Name = 4,
        EmailAddress = 5,
        IPAddress = 6,
        Sentence = 7,
        // The configuration's CharacterValidator decides; every character passes without one.
        CustomValidator = 8,
        DecimalForcePoint = 9,
    }

    public enum LineType
    {
        SingleLine = 0,
        // Multi-line, Return reports done.
        MultiLineSubmit = 1,
        // Multi-line, Return inserts a line break.
        MultiLineNewLine = 2,
    }

    public enum AutocapitalizationType
    {
        None = 0,
        Characters = 1,
        Words = 2,
        Sentences = 3,
    }

    public enum ReturnKeyType
    {
        // Chosen from the line type and HasNext.
        Default = 0,
        Go = 1,
        Send = 2,
        Search = 3,
    }

    // The content an input declares for the system's autofill; any but None gives the request
    // an input of its own.
    public enum AutofillType : long
    {
        None = 0,
        Username = 1,
        Password = 2,
        NewPassword = 3,
        OneTimeCode = 4,
        Name = 5,
        GivenName = 6,
        MiddleName = 7,
        FamilyName = 8,
        Location = 9,
        FullStreetAddress = 10,
        StreetAddressLine1 = 11,
        StreetAddressLine2 = 12,
        AddressCity = 13,
        AddressState = 14,
        AddressCityAndState = 15,
        CountryName = 16,
        PostalCode = 17,
        TelephoneNumber = 18,
    }

    public sealed class KeyboardConfiguration
    {
        public KeyboardType? KeyboardType { get; set; }
        public CharacterValidation? CharacterValidation { get; set; }
        public LineType? LineType { get; set; }
        public AutocapitalizationType? AutocapitalizationType { get; set; }
        public AutofillType? AutofillType { get; set; }
        public ReturnKeyType? ReturnKeyType { get; set; }
        public bool? Autocorrection { get; set; }
        public bool? Secure { get; set; }
        public bool? RichTextEditing { get; set; }
        public bool? EmojisAllowed { get; set; }
        public bool? HasNext { get; set; }
        // The most UTF-16 code units the text may hold: an edit that would take it beyond is cut
        // to what fits, on a character boundary, or refused when nothing fits; 0 means no limit.
        public int? CharacterLimit { get; set; }
        // Smart quotes and dashes while typing, never in a secure input; unset, the bridge turns
        // them off where a validation is in force.
        public bool? SmartPunctuation { get; set; }
        // Name and Alphanumeric take the letters of every script (José, 王小明) rather than the
        // 52 ASCII ones; sent as "unicodeLetters".
        public bool? UnicodeLetters { get; set; }
        // Used when CharacterValidation is CustomValidator; sent as "characterValidatorJSON".
        public CharacterValidator CharacterValidator { get; set; }

        // The configuration as the JSON text the bridge reads.
        public string ToJson()
        {
            var json = new JsonObjectWriter();
            json.Number("keyboardType", (int?)KeyboardType);
            json.Number("characterValidation", (int?)CharacterValidation);
            json.Number("lineType", (int?)LineType);
            json.Number("autocapitalizationType", (int?)AutocapitalizationType);
            json.Number("autofillType", (long?)AutofillType);
            json.Number("returnKeyType", (int?)ReturnKeyType);
            json.Boolean("autocorrection", Autocorrection);
            json.Boolean("secure", Secure);
            json.Boolean("richTextEditing", RichTextEditing);
            json.Boolean("emojisAllowed", EmojisAllowed);
            json.Boolean("hasNext", HasNext);
            json.Number("characterLimit", CharacterLimit);
            json.Boolean("smartPunctuation", SmartPunctuation);
            json.Boolean("unicodeLetters", UnicodeLetters);
            if (CharacterValidator != null)
                json.String("characterValidatorJSON", CharacterValidator.ToJson());
            return json.Close();
        }
    }

    // Writes one flat JSON object; a value that is null leaves its key out.
    internal sealed class JsonObjectWriter
    {
        readonly StringBuilder text = new StringBuilder("{");

        public void Number(string key, long? value)
        {
            if (value.HasValue) Key(key).Append(value.Value.ToString(CultureInfo.InvariantCulture));
        }

        public void Boolean(string key, bool? value)
        {
            if (value.HasValue) Key(key).Append(value.Value ? "true" : "false");
        }

        public void String(string key, string value)
        {
            if (value != null) Quote(Key(key), value);
        }

        // An already written JSON value, such as a nested object or array.
        public void Raw(string key, string json) { Key(key).Append(json); }

        public string Close() { return text.Append('}').ToString(); }

        StringBuilder Key(string key)
        {
            if (text.Length > 1) text.Append(',');
            return Quote(text, key).Append(':');
        }

        static StringBuilder Quote(StringBuilder to, string value)
        {
            to.Append('"');
            foreach (char c in value)
            {
                if (c == '"' || c == '\\') to.Append('\\').Append(c);
                else if (c < ' ')
                    to.AppendFormat(CultureInfo.InvariantCulture, "\\u{0:x4}", (int)c);
                else to.Append(c);
            }
            return to.Append('"');
        }
    }
}
