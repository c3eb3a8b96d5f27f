#include "service/dispatcher.h"

#include <exception>
#include <new>

#include "common/text.h"

namespace tidora {

void Dispatcher::add(std::string name, Handler handler) { handlers_.insert_or_assign(std::move(name), std::move(handler)); }

Result<Json> Dispatcher::call(std::string_view name, const Json& params) const {
    const auto it = handlers_.find(name);
    if (it == handlers_.end()) return fail("bilinmeyen işlem: " + quoted(name));
    if (!params.is_array()) return fail("işlemin bağımsız değişkenleri bir JSON dizisi olmalı");
    try {
        return it->second(params);
    } catch (const std::bad_alloc&) {
        return fail(std::string(name) + " işlemi tamamlanamadı: bellek yetersiz");
    } catch (const std::exception&) {
        return fail(std::string(name) + " işlemi beklenmedik bir hatayla durdu");
    }
}

namespace dispatch_detail {

std::string argumentCountMessage(std::string_view name, std::size_t expected, std::size_t given) {
    return std::string(name) + " işlemi " + std::to_string(expected) + " bağımsız değişken bekliyor, " +
           std::to_string(given) + " verildi";
}

std::string argumentMessage(std::string_view name, std::size_t position) {
    return std::string(name) + " işleminin " + std::to_string(position) + ". bağımsız değişkeni geçersiz";
}

}  // namespace dispatch_detail
}  // namespace tidora
