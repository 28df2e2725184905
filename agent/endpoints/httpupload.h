// What the HTTP gate takes in: POST with a multipart form body (each file part becomes a
// plain file of the upload folder) and PUT with a raw body (a file of the catalog under
// its content hash). Both count what arrives against the size limit, and every name that
// comes from the request is cut to one cleaned path component before it touches the disk.
//
//     Durnavel::MultipartReader reads any split of the body:
//     reader.feed(piece, false); ...; reader.feed(last, true);
#pragma once

#include <vimu/file.h>
#include <vimu/path.h>
#include <vimu/string.h>
#include <vimu/tcrypt.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Durnavel {

class Acceptor;
class Catalog;

// Cuts a multipart body at its delimiter lines and reads each part's head; the body bytes
// of a part with a file name go to writePart.
class MultipartReader {
public:
    // `delimiter` is "--" and the boundary.
    explicit MultipartReader(const Vimu::String& delimiter);
    virtual ~MultipartReader();

    // 400 "Can't parse multi-part data" for a body that does not open with the delimiter;
    // 501 "multipart inside multipart is not supported" for a nested form.
    void feed(const char* data, std::size_t length, bool last);

protected:
    // A part that names a file begins (quotes already taken off both names).
    virtual void openPart(const Vimu::String& fieldName, const Vimu::String& fileName) = 0;
    virtual void writePart(const char* data, std::size_t length) = 0;
    virtual void closePart() = 0;

private:
    void zPartBytes(const char* data, std::size_t length);
    void zHead(const std::string& head);
    void zEndPart();

    std::string zDelimiter;
    std::string zPending;
    bool zStarted = false;
    // The closing delimiter was read: the rest is the epilogue.
    bool zClosed = false;
    bool zInPart = false;
    bool zHeadDone = false;
    bool zFileOpen = false;
    std::string zHeadBytes;
};

// One upload of an HTTP connection.
class HttpUpload {
public:
    virtual ~HttpUpload();
    // A piece of the body; `last` with the final one.
    virtual void onData(const char* data, std::size_t length, bool last) = 0;
    const std::vector<Vimu::String>& replyLines() const { return zReplyLines; }

protected:
    // `limit` 0: no size limit. `unid` 0: no quota.
    HttpUpload(Catalog& catalog, std::int64_t limit, std::int32_t unid);
    // Counts the bytes: 400 "Upload size limit breached" past the limit.
    void count(std::size_t length);
    // 507 "Insufficient Storage" when what arrived does not fit the universe's quota.
    void checkQuota();
    std::int32_t unid() const { return zUnid; }

    Catalog& zCatalog;
    std::vector<Vimu::String> zReplyLines;
    std::int64_t zReceived = 0;

private:
    std::int64_t zLimit;
    std::int32_t zUnid;
};

// POST: the file parts of a form into `folder`, each as "<field>.<file name>" created new.
class HttpUploadPost : public HttpUpload, private MultipartReader {
public:
    HttpUploadPost(Catalog& catalog, std::int64_t limit, std::int32_t unid, const Vimu::Path& folder,
                   const Vimu::String& delimiter);
    void onData(const char* data, std::size_t length, bool last) override;

private:
    void openPart(const Vimu::String& fieldName, const Vimu::String& fileName) override;
    void writePart(const char* data, std::size_t length) override;
    void closePart() override;

    Vimu::Path zFolder;
    Vimu::File zFile;
};

// PUT: the body into the incoming folder, hashed as it arrives, then into the catalog
// under the income template of the request's path.
class HttpUploadPut : public HttpUpload {
public:
    HttpUploadPut(Catalog& catalog, std::int64_t limit, std::int32_t unid, const Vimu::String& name);
    void onData(const char* data, std::size_t length, bool last) override;
    // The stored file: empty when the catalog held the content already.
    const Vimu::Path& stored() const { return zStored; }

private:
    Vimu::String zDestination;
    Vimu::Path zTemporary;
    Vimu::File zFile;
    tcrypt::Hash zHash;
    std::string zPending;
    Vimu::Path zStored;
};

// One path component of a name from a request: its last component, forbidden characters
// replaced; empty for nothing usable ("", ".", "..").
Vimu::String uploadComponent(const Vimu::String& name);

} // namespace Durnavel
