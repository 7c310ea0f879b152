#include "catalogue/desktop_proxy.h"

#include <proxy.h>

#include <cstdlib>
#include <mutex>

#include "common/log.h"

namespace tarn {
namespace {

bool ProxyVariableSet() {
    for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTP_PROXY",
                             "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"})
        if (const char* value = std::getenv(name); value && *value) return true;
    return false;
}

// libproxy's answers in the forms libcurl takes; "direct://" and others are no proxy.
std::optional<std::string> ForCurl(const std::string& proxy) {
    for (const char* scheme : {"http://", "https://", "socks4://", "socks5://"})
        if (proxy.rfind(scheme, 0) == 0) return proxy;
    if (proxy.rfind("socks://", 0) == 0) return "socks5://" + proxy.substr(8);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> DesktopProxyFor(const std::string& url) {
    if (ProxyVariableSet()) return std::nullopt;
    // One factory for the process; its answers are asked one at a time.
    static std::mutex lock;
    static pxProxyFactory* factory = nullptr;
    std::lock_guard<std::mutex> guard(lock);
    if (!factory) factory = px_proxy_factory_new();
    if (!factory) return std::nullopt;
    char** proxies = px_proxy_factory_get_proxies(factory, url.c_str());
    if (!proxies) return std::nullopt;
    std::optional<std::string> chosen;
    if (proxies[0]) chosen = ForCurl(proxies[0]);
    px_proxy_factory_free_proxies(proxies);
    if (chosen) log::Info("proxy for {}: {}, from the desktop's settings", url, *chosen);
    return chosen;
}

}  // namespace tarn
