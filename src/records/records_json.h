#pragma once

#include "common/error.h"
#include "common/json.h"
#include "records/records.h"

namespace tidora {

// Every key of the record, in its table order; internal fields are left out.
template <class Record>
Json toJson(const Record& record);

// Lenient: unknown keys are ignored, absent or null keys leave the field
// empty. A key with a value of the wrong type is an error naming the key.
template <class Record>
Result<Record> fromJson(const Json& value);

// fromJson that also refuses every key the record (or a record inside it)
// does not have: for messages between two programs of the same build.
template <class Record>
Result<Record> fromJsonStrict(const Json& value);

}  // namespace tidora
