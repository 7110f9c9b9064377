#pragma once
// The one set of value rules of the record tables: how a key's value is read and written. The item tables
// (items_model/record_fields.h) and the cart tables (cart_model/cart_fields.h) both name their keys' rules
// from this list.
#include <QtGlobal>

namespace record {

enum class Rule : quint8 {
  Text,           // text or none
  TextEmpty,      // text, the empty text when absent
  TextForm,       // null stays absent; anything else becomes its text form
  TestedText,     // absent/null as empty text, otherwise text; never kept
  Number,         // integer or real as given, or none
  NumberZero,     // integer or real as given, the integer 0 when absent
  Integer,        // integer or none
  StrictReal,     // real (never an integer) or none
  StrictRealZero, // real, 0.0 when absent
  CoercedReal,    // real, integer, numeric text; 0.0 when absent; other kinds read as NaN
  ConvertedReal,  // integer or real as a real; 0.0 when absent (none for an optional member)
  ReadableReal,   // integer, real or a text of a number (trimmed); 0.0 when absent; any other kind refused
  ReadableRealOrNone, // as ReadableReal, none when absent (an optional member)
  Deposit,        // decimal: null or empty text form -> 0.0, else the text form parsed; must be a number
  NetWeight,      // decimal: the text form (of 0 when null) parsed; must be a number
  Boolean,        // true/false or none
  BooleanFalse,   // true/false, false when absent
  DateTime,       // ISO 8601 text or none; written with milliseconds
  DateOnly,       // ISO 8601 text or none; written as yyyy-MM-dd
  Any,            // any JSON value, unchanged
  List,           // array of plain JSON values, empty when absent
  RequiredText,     // text; absent, null or another kind is refused
  RequiredBoolean,  // true/false; absent, null or another kind is refused
  RequiredInteger,  // integer; absent, null or another kind is refused
  RequiredDateTime, // ISO 8601 text; absent or null is refused
  TextList,         // list of texts, empty when absent
  RequiredTextList, // list of texts; absent, null or another kind is refused
  TextOrNumber,     // text, a number as its text; any other kind reads as none (never refused)
  LooseBoolean,     // true/false; any other kind reads as none, false for a plain member (never refused)
  LooseText,        // text; any other kind reads as none, the field's `absent` text or empty (never refused)
  LooseNumber,      // integer or real; any other kind reads as none, 0.0 for a plain member (never refused)
  LooseReal,        // integer, real or a text of a finite number (trimmed); anything else reads as 0.0, none
                    // for an optional member (never refused)
  NumberFromText,   // integer or real as given, a decimal text as its number, the empty text as none; or none
  WholeNumber,      // an integer, an integral real or a text of an integer, within int; 0 when absent
  RequiredList,     // array of plain JSON values; absent, null or another kind is refused
  Records,        // a list of records (cart_fields::records)
  Record,         // a record of its own, none when absent (cart_fields::nested)
  Custom,         // read and written by the field's own pair of functions (a cart_fields::Nested of its file)
  Skip,           // custom handling in the record's own code
  // The names the item tables use.
  Flag = Boolean,
  Date = DateOnly,
};

} // namespace record
