// The request library's one object: the HTTP layer (libcurl), the update data and the
// reply parser (tinyxml2). Two locks: `lock` guards the settings and the update record and
// is only ever held for a copy or a parse, so the GUI thread's setters and readers never
// wait on the network; `requestLock` owns the HTTP handle and is held for the whole
// transfer. RegCleanup first asks a running transfer to stop, so clean-up at exit never
// pulls the handle from under it.
#include <QByteArray>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <curl/curl.h>
#include <mutex>
#include <string>
#include <tinyxml2.h>

#include "services/update/RegApi.h"
#include "services/update/RequestLog.h"

namespace {

const char* const kSource = "RegImpl.cpp";
const size_t kMaxWhatsNew = 5120;

// A steady clock, so setting the system time does not disturb measured durations; only the
// difference of two calls has a meaning.
long long nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A reply is a few kilobytes of XML: one larger than this is no reply, and the transfer
// ends (the write error) before it fills memory.
const size_t kMaxReplyBytes = 1 << 20;

// libcurl's write callback. Returning less than it was offered ends the transfer with
// CURLE_WRITE_ERROR, which httpGet does not retry.
size_t RegAppendReply(char* data, size_t size, size_t count, void* target)
{
    auto* reply = static_cast<std::string*>(target);
    const size_t n = size * count;
    // Compared with the room left, so no sum can overflow: with 1,048,000 bytes held, 576 more fit
    // and 577 end the transfer.
    if (n > kMaxReplyBytes - reply->size())
        return 0;
    reply->append(data, n);
    return n;
}

std::string decodeBase64(const std::string& text, size_t limit)
{
    // Line breaks are skipped; padding or any other character ends the text, and what was
    // decoded before it stands.
    auto isDigit64 = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    };
    QByteArray digits;
    for (const char c : text) {
        if (c == '\r' || c == '\n')
            continue;
        if (!isDigit64(c))
            break;
        digits.append(c);
    }
    // Qt decodes without padding: "QQ==" arrives here as "QQ" and gives the single byte "A". The
    // limit counts decoded bytes.
    const QByteArray bytes = QByteArray::fromBase64(digits);
    return std::string(bytes.constData(), std::min(static_cast<size_t>(bytes.size()), limit));
}

// Only the text is lowered, so the prefix must be passed in lower case.
bool startsWithNoCase(const std::string& text, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

// One to four parts of one to nine digits: the only version the service's reply may name.
// Anything else is markup or worse, and goes nowhere near a label.
bool isDottedVersion(const char* text)
{
    int parts = 0, digits = 0;
    for (const char* c = text; ; ++c) {
        if (*c >= '0' && *c <= '9') {
            // Nine digits keep a part at 999999999 or below, which fits a 32-bit long when
            // RegCompareVersion reads it with atol.
            if (++digits > 9)
                return false;
        } else if (*c == '.' || *c == '\0') {
            // A dot or the end closes a part, and an empty part is refused: "1.2" passes, while
            // "1..2", "1.2.", "1.2.3.4.5" and an empty text do not.
            if (digits == 0 || ++parts > 4)
                return false;
            if (*c == '\0')
                return true;
            digits = 0;
        } else {
            return false;
        }
    }
}

// https always; http only where the deployment allows plain HTTP.
bool isAllowedAddress(const std::string& url, bool plainHttp)
{
    return startsWithNoCase(url, "https://") || (plainHttp && startsWithNoCase(url, "http://"));
}

// The text of an element: its first child when that is text; null when missing.
const char* elementText(const tinyxml2::XMLElement* parent, const char* name)
{
    // A null parent gives null, so handleReply can pass on a missing "upd:WhatsNew" without a
    // check.
    const tinyxml2::XMLElement* e = parent ? parent->FirstChildElement(name) : nullptr;
    if (!e || !e->FirstChild() || !e->FirstChild()->ToText())
        return nullptr;
    return e->FirstChild()->Value();
}

// What one transfer needs, copied under the data lock before it starts.
struct NetSettings
{
    int proxyKind = 0;
    std::string proxyHost, proxyUser, proxyPassword;
    int proxyPort = 0;
    std::string endpoint;
    // With these defaults a request that times out on each try gives up after about 3 + 5 + 5 = 13
    // seconds.
    long connectMs = 5000, firstTryMs = 3000, retryMs = 5000;
    bool plainHttp = false;
    std::string caFile;
};

// The state behind the C interface. updateRequest takes requestLock first and then `lock` for
// short stretches, so code that holds `lock` must not wait for requestLock, or the two could
// deadlock. Neither mutex is recursive: a helper that expects a lock to be held must not take it
// again.
struct CRegImpl
{
    std::mutex lock;          // settings and record; never held across a transfer
    std::mutex requestLock;   // one transfer at a time; guards the handle
    // Atomic because RegCleanup sets it while the transferring thread, which holds requestLock,
    // reads it in progressCallback.
    std::atomic<bool> cancel{false};

    // HTTP layer (handle and needHandle under requestLock, net under lock)
    CURL* handle = nullptr;
    // The first request makes the handle. A failed attempt leaves this true, so the next request
    // tries again.
    bool needHandle = true;
    // libcurl's own default, remembered because CURLOPT_CAINFO stays set on a reused handle;
    // applyNet returns to it when caFile is empty.
    std::string builtInCaFile;
    NetSettings net;

    // data layer
    bool configured = false;
    std::string product, version, language;
    std::string latest, whatsNew, downloadLink, displayName;
    int state = kRegPending;

    CRegImpl() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CRegImpl()
    {
        if (handle)
            curl_easy_cleanup(handle);
    }

    // Percent-encodes query values and proxy credentials. It may use the shared handle and so
    // needs requestLock; while there is none, as on the first request, a temporary handle does the
    // work and is released here. A failure gives an empty text.
    std::string escape(const std::string& text)
    {
        CURL* h = handle ? handle : curl_easy_init();
        char* e = h ? curl_easy_escape(h, text.c_str(), static_cast<int>(text.size())) : nullptr;
        std::string out = e ? e : "";
        curl_free(e);
        if (h != handle)
            curl_easy_cleanup(h);
        return out;
    }

    // Stores the proxy (under lock); the next transfer applies it to the handle.
    void setProxy(int kind, const std::string& host, int port, const std::string& user, const std::string& password)
    {
        // Every kind but 1 and 3 is stored as 2, a direct connection. An unknown kind leaves the
        // old port and credentials in place, but applyNet does not look at them for kind 2.
        if (kind != 1 && kind != 3) {
            if (kind != 2)
                logInfo(kSource, "CRegNet::SetProxy", __LINE__, "[unknow proxy type ][%d] [%s:%d]", kind,
                        host.c_str(), port);
            net.proxyKind = 2;
            net.proxyHost.clear();
            if (kind != 2)
                return;
            net.proxyPort = port;
            net.proxyUser = user;
            net.proxyPassword = password;
            return;
        }
        net.proxyKind = kind;
        net.proxyHost = host;
        net.proxyPort = port;
        net.proxyUser = user;
        net.proxyPassword = password;
        logInfo(kSource, "CRegNet::SetProxy", __LINE__, "set proxy[%s:%d]", host.c_str(), port);   // never the credentials
    }

    // Under requestLock.
    void applyNet(const NetSettings& n)
    {
        if (n.proxyKind != 1 && n.proxyKind != 3) {
            curl_easy_setopt(handle, CURLOPT_PROXY, "");   // none, not even from the environment
        } else {
            const std::string address = n.proxyHost + ":" + std::to_string(n.proxyPort);
            // libcurl copies option strings, so this local may go before the transfer starts.
            curl_easy_setopt(handle, CURLOPT_PROXY, address.c_str());
            curl_easy_setopt(handle, CURLOPT_PROXYTYPE, n.proxyKind == 3 ? CURLPROXY_HTTP : CURLPROXY_SOCKS5);
            if (!n.proxyUser.empty()) {
                // Escaped, so a blank or colon in either cannot break the pair.
                const std::string credentials = escape(n.proxyUser) + ":" + escape(n.proxyPassword);
                // libcurl decodes both halves itself: a password "a:b" goes in as "a%3Ab" and is
                // used as "a:b".
                curl_easy_setopt(handle, CURLOPT_PROXYUSERPWD, credentials.c_str());
            } else {
                // The handle is reused, so credentials of an earlier request have to be cleared.
                curl_easy_setopt(handle, CURLOPT_PROXYUSERPWD, nullptr);
            }
        }
        const char* protocols = n.plainHttp ? "http,https" : "https";
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, protocols);
        // Redirects get the same limit, so an https address cannot lead on to plain http unless
        // plainHttp is set.
        curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
        // The deployment's authorities in place of the built-in bundle file; the system's stay
        // trusted through the built-in CA folder either way.
        const std::string& caFile = n.caFile.empty() ? builtInCaFile : n.caFile;
        curl_easy_setopt(handle, CURLOPT_CAINFO, caFile.empty() ? nullptr : caFile.c_str());
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, n.connectMs);
    }

    // libcurl calls this during a transfer. A non-zero return ends it with
    // CURLE_ABORTED_BY_CALLBACK, which updateRequest reports as kRegCancelled.
    static int progressCallback(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        return static_cast<CRegImpl*>(self)->cancel.load() ? 1 : 0;
    }

    int resetHandle()
    {
        if (handle)
            curl_easy_cleanup(handle);
        handle = curl_easy_init();
        if (!handle)
            return -1;
        // Must be read from a fresh handle, before applyNet sets another file on it.
        if (builtInCaFile.empty()) {
            char* file = nullptr;
            if (curl_easy_getinfo(handle, CURLINFO_CAINFO, &file) == CURLE_OK && file)
                builtInCaFile = file;
        }
        // libcurl keeps the pointer and does not copy the list, so it is built once and stays for
        // the life of the process. "Accept:" without a value removes the header libcurl would
        // otherwise add.
        static curl_slist* headers = [] {
            curl_slist* h = nullptr;
            h = curl_slist_append(h, "Connection: Keep-Alive");
            h = curl_slist_append(h, "Accept-Language: zh-CN,en,*");
            h = curl_slist_append(h, "User-Agent: Mozilla/5.0");
            h = curl_slist_append(h, "Accept:");
            return h;
        }();
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, RegAppendReply);
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);   // an error page is no reply
        // Keeps libcurl from using signals for time-outs, which a transfer on a worker thread must
        // not do.
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle, CURLOPT_FRESH_CONNECT, 0L);
        curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 0L);
        curl_easy_setopt(handle, CURLOPT_TCP_KEEPALIVE, 1L);
        curl_easy_setopt(handle, CURLOPT_TCP_KEEPIDLE, 30L);
        curl_easy_setopt(handle, CURLOPT_TCP_KEEPINTVL, 15L);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, progressCallback);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
        // Progress reports are off by default; without this progressCallback would not run and
        // RegCleanup could not stop a transfer.
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        return 0;
    }

    // Under requestLock only: the data lock is free while this runs.
    CURLcode httpGet(const NetSettings& n, const std::string& url, std::string& reply)
    {
        LogScope scope("CRegNet::HttpGet");
        applyNet(n);
        // Only the pointer is stored, so `reply` must outlive the transfer; each request sets its
        // own.
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &reply);
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
        const long long start = nowMs();
        reply.clear();
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, n.firstTryMs);
        CURLcode code = curl_easy_perform(handle);
        if (code == CURLE_OK)
            return code;
        // Counted in whole seconds: after a first try of 20,999 ms there are still retries, after
        // 21,000 ms there are none.
        if ((nowMs() - start) / 1000 <= 20) {
            curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, n.retryMs);
            // HTTP error statuses are retried too. A cancelled transfer must not start again, as
            // RegCleanup is waiting for requestLock, and asking again for an oversized reply gains
            // nothing.
            for (int attempt = 0; attempt < 2 && code != CURLE_OK && code != CURLE_ABORTED_BY_CALLBACK &&
                                  code != CURLE_WRITE_ERROR;
                 ++attempt) {
                // Drops what a broken try left behind; the callback would append the next reply to
                // it.
                reply.clear();
                code = curl_easy_perform(handle);
            }
            if (code == CURLE_OK)
                return code;
        }
        logError(kSource, "CRegNet::HttpGet", __LINE__, "curl_err[%s][%s]", curl_easy_strerror(code), url.c_str());
        return code;
    }

    // Needs both locks, `lock` for the fields and requestLock for escape(). Product "My App",
    // version "1.2" and language "en" add
    // "?action=getinfo&product=My%20App&versioncur=1.2&lang=en" to the endpoint.
    std::string queryUrl()
    {
        return net.endpoint + "?action=getinfo&product=" + escape(product) + "&versioncur=" + escape(version) +
               "&lang=" + escape(language);
    }

    // Turns a reply into the record and the state; the caller holds `lock`. An empty reply changes
    // nothing, so the kRegPending that both callers set beforehand stays.
    void handleReply(const std::string& reply)
    {
        if (reply.empty())
            return;
        // White space is kept, so a version with a blank or line break around it is refused below,
        // not trimmed.
        tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
        if (doc.Parse(reply.data(), reply.size()) != tinyxml2::XML_SUCCESS) {
            state = kRegBadXml;
            return;
        }
        const tinyxml2::XMLElement* root = doc.FirstChildElement();
        if (!root) {
            state = kRegNoProduct;
            return;
        }
        // tinyxml2 does not resolve namespaces: the prefix is part of the name and must match as
        // written.
        const char* code = elementText(root, "upd:ProductCode");
        const char* address = elementText(root, "upd:DownloadURL");
        const char* ver = elementText(root, "upd:ProductVer");
        // Checked before any field is stored, so a refused reply changes only the state and leaves
        // the earlier record.
        if (ver && !isDottedVersion(ver)) {
            logError(kSource, "CRegData::HandleUpdateData", __LINE__, "refused, the version is no dotted number");
            state = kRegBadXml;
            return;
        }
        if (const char* name = elementText(root, "upd:ProductDisplayName"))
            displayName = name;
        if (ver)
            latest = ver;
        const tinyxml2::XMLElement* news = root->FirstChildElement("upd:WhatsNew");
        const char* description = elementText(news, "upd:Description");
        whatsNew = description ? decodeBase64(description, kMaxWhatsNew) : std::string();
        logInfo(kSource, "CRegData::HandleUpdateData", __LINE__, "\ncrack updata info[%s] \n ver[%s]\n",
                whatsNew.c_str(), latest.c_str());
        if (!code || !*code) {
            state = kRegNoProduct;
            return;
        }
        // Latest 2.10 against installed 2.9 goes on to the link; 2.9 against 2.9.0 is equal and
        // stops here.
        if (RegCompareVersion(latest.c_str(), version.c_str()) <= 0) {
            state = kRegUpToDate;
            return;
        }
        // Only a web address is ever handed to the browser.
        const std::string base = address ? address : "";
        // With any other scheme the link is emptied, while the state still reports the update.
        downloadLink = isAllowedAddress(base, net.plainHttp) ? base + "?product=" + code : std::string();
        state = kRegUpdateAvailable;
    }

    // Takes requestLock for the transfer and the data lock only around it.
    int updateRequest()
    {
        // Held until return, so queries run one after another and RegCleanup can wait for the
        // running one.
        std::lock_guard<std::mutex> transfer(requestLock);
        NetSettings n;
        std::string url;
        {
            std::lock_guard<std::mutex> g(lock);
            if (!configured)
                return kRegNotConfigured;
            state = kRegPending;
            // The transfer works on this copy, so setters may change `net` meanwhile; their values
            // count from the next request.
            n = net;
            url = queryUrl();
        }
        // Tested before a handle is made, so a refused address opens no connection. An empty
        // endpoint is refused as well, since the URL then starts with "?".
        if (!isAllowedAddress(url, n.plainHttp)) {
            logError(kSource, "CRegImpl::CheckUpdateState", __LINE__, "refused, not https: [%s]", url.c_str());
            return setState(kRegGetFailed);
        }
        if (needHandle) {
            if (resetHandle() != 0)
                return setState(kRegNoHandle);
            needHandle = false;
        }
        if (startsWithNoCase(url, "http://"))
            logWarning(kSource, "CRegImpl::CheckUpdateState", __LINE__, "plain HTTP, as the deployment allows");
        logInfo(kSource, "CRegImpl::CheckUpdateState", __LINE__, "req updata-[%s]\n", url.c_str());
        const long long start = nowMs();
        std::string reply;
        const CURLcode code = httpGet(n, url, reply);
        if (code != CURLE_OK) {
            switch (code) {
            case CURLE_OPERATION_TIMEDOUT: return setState(kRegTimeout);
            case CURLE_COULDNT_CONNECT:
            case CURLE_COULDNT_RESOLVE_HOST:
            case CURLE_COULDNT_RESOLVE_PROXY: return setState(kRegCannotConnect);
            case CURLE_ABORTED_BY_CALLBACK: return setState(kRegCancelled);
            // HTTP error statuses, TLS failures and oversized replies end here.
            default: return setState(kRegGetFailed);
            }
        }
        logInfo(kSource, "CRegImpl::CheckUpdateState", __LINE__, "get updata-[%s] use[%dms]\n", reply.c_str(),
                static_cast<int>(nowMs() - start));
        // Taken only after the network is done. Parsing and reading the state share one hold, so
        // no setter or reader comes between them.
        std::lock_guard<std::mutex> g(lock);
        handleReply(reply);
        return state;
    }

    // Takes `lock` itself, so the caller must not be holding it.
    int setState(int value)
    {
        std::lock_guard<std::mutex> g(lock);
        state = value;
        return value;
    }
};

// Made on first use; C++ initialises a local static once even when several threads arrive
// together.
CRegImpl& reg()
{
    static CRegImpl r;
    return r;
}

// Building a std::string from a null pointer is undefined, so the C arguments pass through here.
std::string text(const char* s) { return s ? s : ""; }

}  // namespace

void RegSetConfig(const char* version, const char* language)
{
    CRegImpl& r = reg();
    std::lock_guard<std::mutex> g(r.lock);
    r.version = text(version);
    r.language = text(language);
    // Until this is set, RegRequest(2, ...) returns kRegNotConfigured.
    r.configured = true;
}

void RegSetUpdateProduct(const char* name)
{
    CRegImpl& r = reg();
    std::lock_guard<std::mutex> g(r.lock);
    r.product = text(name);
}

void RegSetLanguage(const char* code)
{
    CRegImpl& r = reg();
    std::lock_guard<std::mutex> g(r.lock);
    r.language = text(code);
}

void RegSetProxy(int kind, const char* host, int port, const char* user, const char* password)
{
    CRegImpl& r = reg();
    std::lock_guard<std::mutex> g(r.lock);
    r.setProxy(kind, text(host), port, text(user), text(password));
}

void RegSetEndpoint(const char* url)
{
    CRegImpl& r = reg();
    std::lock_guard<std::mutex> g(r.lock);
    r.net.endpoint = text(url);
}

void RegSetTimeouts(long connectMs, long firstTryMs, long retryMs)
{
    CRegImpl& r = reg();
    std::lock_guard<std::mutex> g(r.lock);
    r.net.connectMs = connectMs;
    r.net.firstTryMs = firstTryMs;
    r.net.retryMs = retryMs;
}

void RegSetTransport(int allowPlainHttp, const char* caFile)
{
    CRegImpl& r = reg();
    std::lock_guard<std::mutex> g(r.lock);
    r.net.plainHttp = allowPlainHttp != 0;
    r.net.caFile = text(caFile);
}

void RegCleanup()
{
    CRegImpl& r = reg();
    // Set before waiting for requestLock, or this call would sit out the whole transfer. It is
    // cleared once the lock is held, when that transfer has ended, so later requests are not
    // cancelled.
    r.cancel = true;
    std::lock_guard<std::mutex> g(r.requestLock);
    r.cancel = false;
    if (r.handle)
        curl_easy_cleanup(r.handle);
    r.handle = nullptr;
    // Makes the next request build a new handle, so the library can still be used after a
    // clean-up.
    r.needHandle = true;
}

int RegRequest(int type, const char*, char**, int)
{
    if (type != 2)
        return 0;
    return reg().updateRequest();
}

int RegParseUpdateReply(const char* reply, unsigned long length)
{
    CRegImpl& r = reg();
    std::lock_guard<std::mutex> g(r.lock);
    r.state = kRegPending;
    // A null reply counts as empty whatever the length, and the state stays kRegPending.
    r.handleReply(std::string(reply ? reply : "", reply ? length : 0));
    return r.state;
}

const char* RegUpdateInfo(int index)
{
    // Each thread has its own copy, so the returned pointer stays good after the lock is released,
    // even if a new reply changes the record.
    thread_local std::string result;
    CRegImpl& r = reg();
    std::lock_guard<std::mutex> g(r.lock);
    switch (index) {
    case 0: result = r.whatsNew; break;
    case 1: result = r.latest; break;
    case 2: result = r.downloadLink; break;
    default: result.clear(); break;
    }
    return result.c_str();
}

int RegCompareVersion(const char* a, const char* b)
{
    const std::string x = text(a), y = text(b);
    if (x == y)
        return 0;
    size_t i = 0, j = 0;
    // i and j are the starts of the next parts, and size() + 1 marks a text as used up, which then
    // counts 0. "1.10" against "1.9" ties on 1, then 10 beats 9 and gives 1. "1.0" against "1.0.0"
    // compares 0 with 0 in the third round and gives 0.
    while (i <= x.size() || j <= y.size()) {
        const size_t ei = i <= x.size() ? x.find('.', i) : std::string::npos;
        const size_t ej = j <= y.size() ? y.find('.', j) : std::string::npos;
        const long pa = i <= x.size() ? std::atol(x.substr(i, ei == std::string::npos ? std::string::npos : ei - i).c_str()) : 0;
        const long pb = j <= y.size() ? std::atol(y.substr(j, ej == std::string::npos ? std::string::npos : ej - j).c_str()) : 0;
        if (pa != pb)
            return pa < pb ? -1 : 1;
        i = ei == std::string::npos ? x.size() + 1 : ei + 1;
        j = ej == std::string::npos ? y.size() + 1 : ej + 1;
    }
    return 0;
}
