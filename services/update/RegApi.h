#pragma once
// The request library: the client of the update service. A plain C interface over one
// process-wide object; texts are zero-terminated UTF-8 (the narrow code page here).
// Setters and RegUpdateInfo take a short lock that no transfer holds, so they return at
// once even while a query waits for the service; RegRequest and RegCleanup take turns.

// Update states and further results of RegRequest.
enum RegResult {
    kRegNoProduct = 11,          // the reply names no product
    kRegUpdateAvailable = 12,    // a newer version; the download link was rebuilt
    kRegUpToDate = 13,           // the service's version is not newer
    kRegBadXml = 14,             // the reply is not well-formed XML
    kRegTimeout = -100,          // the service did not answer in time
    kRegCannotConnect = -1,      // no connection to the service or the proxy
    kRegPending = -69905,        // set before each request; stays when the reply is empty
    kRegNotConfigured = -65537,  // RegSetConfig was never called
    kRegNoHandle = -1048592,     // no HTTP handle could be made
    kRegGetFailed = -1048593,    // the GET failed otherwise (an HTTP error status, ...)
    kRegCancelled = -1048594,    // RegCleanup ended the request
};

void RegSetConfig(const char* version, const char* language);
void RegSetUpdateProduct(const char* name);
void RegSetLanguage(const char* code);
/** kind: Qt's proxy type numbers (1 SOCKS5, 2 none, 3 HTTP); other kinds mean none. */
void RegSetProxy(int kind, const char* host, int port, const char* user, const char* password);
/** The update endpoint, an https (or allowed http) address ending in "/update-product-info/update.php". */
void RegSetEndpoint(const char* url);
/** Time-outs of the GET: connect, the first try, and each of the two retries (ms). */
void RegSetTimeouts(long connectMs, long firstTryMs, long retryMs);
/** The update road's transport: HTTPS only unless allowPlainHttp is non-zero; caFile (PEM,
 *  may be empty) is trusted beside the system's authorities. HTTPS only by default. */
void RegSetTransport(int allowPlainHttp, const char* caFile);
/** Ends the HTTP handle; a request still running is stopped first. */
void RegCleanup();
/** Type 2 is the update query; returns a RegResult. Blocks its caller for the whole GET;
 *  an address that is not https (without plain HTTP allowed) fails at once, unsent. */
int RegRequest(int type, const char* text, char** arguments, int count);
/** 0 what's new, 1 latest version, 2 download link, else empty. The text stays valid
 *  until the calling thread's next call. */
const char* RegUpdateInfo(int index);

/** Handles one reply body as the update query does (for tests); the new state. */
int RegParseUpdateReply(const char* reply, unsigned long length);

/** -1, 0 or 1; parts compare as numbers, a missing part counts 0 (so 1.0 equals 1.0.0). */
int RegCompareVersion(const char* a, const char* b);
