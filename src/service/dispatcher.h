#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "records/records_json.h"

namespace tidora {

// Maps a bound operation's name to its handler. Both transports, the page
// bridge and the line mode, call operations only through here.
class Dispatcher {
public:
    // params is the JSON array of the operation's arguments, in order.
    using Handler = std::function<Result<Json>(const Json& params)>;

    void add(std::string name, Handler handler);

    [[nodiscard]] bool contains(std::string_view name) const { return handlers_.find(name) != handlers_.end(); }

    // Runs the named operation. Unknown names, malformed arguments and
    // anything a handler throws come back as an error; nothing escapes.
    Result<Json> call(std::string_view name, const Json& params) const;

    // Registers fn(Args...) under name: arguments are decoded leniently from
    // JSON, the result encoded as JSON (null for operations without one).
    template <class... Args, class Fn>
    void bind(std::string name, Fn fn);

private:
    std::map<std::string, Handler, std::less<>> handlers_;
};

namespace dispatch_detail {

template <class T>
Result<T> decodeArgument(const Json& value) {
    if constexpr (std::is_same_v<T, std::int64_t>) {
        return decodeInt64(value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!value.is_string()) return fail("metin bekleniyordu");
        return value.get<std::string>();
    } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
        if (value.is_null()) return T{};
        if (!value.is_array()) return fail("metin listesi bekleniyordu");
        T items;
        for (const Json& element : value) {
            if (!element.is_string()) return fail("metin listesi bekleniyordu");
            items.push_back(element.get<std::string>());
        }
        return items;
    } else {
        return fromJson<T>(value);
    }
}

template <class T>
Json encodeResult(const T& value) {
    if constexpr (std::is_same_v<T, Json>) {
        return value;
    } else if constexpr (requires { value.begin(); value.end(); typename T::value_type; }) {
        Json array = Json::array();
        for (const auto& item : value) array.push_back(toJson(item));
        return array;
    } else {
        return toJson(value);
    }
}

template <class T>
struct IsResult : std::false_type {};
template <class T>
struct IsResult<Result<T>> : std::true_type {};

template <class R>
Result<Json> toJsonResult(R&& returned) {
    using Plain = std::decay_t<R>;
    if constexpr (IsResult<Plain>::value) {
        if (!returned) return returned.error();
        if constexpr (std::is_void_v<typename Plain::value_type>) {
            return Json(nullptr);
        } else {
            return encodeResult(*returned);
        }
    } else {
        return encodeResult(returned);
    }
}

std::string argumentCountMessage(std::string_view name, std::size_t expected, std::size_t given);
std::string argumentMessage(std::string_view name, std::size_t position);

}  // namespace dispatch_detail

template <class... Args, class Fn>
void Dispatcher::bind(std::string name, Fn fn) {
    add(name, [name, fn = std::move(fn)](const Json& params) -> Result<Json> {
        if (params.size() != sizeof...(Args)) {
            return fail(dispatch_detail::argumentCountMessage(name, sizeof...(Args), params.size()));
        }
        return [&]<std::size_t... I>(std::index_sequence<I...>) -> Result<Json> {
            std::tuple<Result<Args>...> decoded{dispatch_detail::decodeArgument<Args>(params[I])...};
            std::optional<Error> problem;
            ((problem = !problem && !std::get<I>(decoded)
                            ? std::optional<Error>(Error(dispatch_detail::argumentMessage(name, I + 1) + ": " +
                                                         std::get<I>(decoded).error().text()))
                            : problem),
             ...);
            if (problem) return std::unexpected(*problem);
            using Returned = decltype(fn(std::move(*std::get<I>(decoded))...));
            if constexpr (std::is_void_v<Returned>) {
                fn(std::move(*std::get<I>(decoded))...);
                return Json(nullptr);
            } else {
                return dispatch_detail::toJsonResult(fn(std::move(*std::get<I>(decoded))...));
            }
        }(std::index_sequence_for<Args...>{});
    });
}

}  // namespace tidora
