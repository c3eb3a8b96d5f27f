#pragma once

#include <tuple>
#include <type_traits>

// A record's layout: its JSON keys in the order they are written, each with
// the member it fills. A record declares it beside its own definition, as a
// function found through the record's namespace:
//
//   constexpr auto recordLayout(std::type_identity<Footer>) {
//       return std::make_tuple(field("version", &Footer::Version), ...);
//   }
//
// common/record_codec.h reads and writes every record through it.
namespace tidora {

template <class Record, class T>
struct Field {
    const char* key;
    T Record::*member;
};

template <class Record, class T>
constexpr Field<Record, T> field(const char* key, T Record::*member) {
    return {key, member};
}

}  // namespace tidora

// A field whose key is the member's own name.
#define TIDORA_FIELD(record, name) ::tidora::Field<record, decltype(record::name)>{#name, &record::name}
