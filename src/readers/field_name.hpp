#pragma once
// FieldName belongs to the reader's interface: torvex/field_name.hpp. This name stays for
// the sources that include it under its old name.
#include "torvex/field_name.hpp"
