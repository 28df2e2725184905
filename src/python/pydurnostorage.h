// The plug-in API's file storage answered by the program's file-storage client: its
// connection, path and transfers, and the local files of content hashes, which it asks the
// storage agent for.
//
//     PyDurnoStorage storage([] { return theApplication->fileStorage(); });
//     QString local = storage.fileNameFromHash(hash);   // "" when the storage has no such file
//
// GUI thread only.
#pragma once

#include "pyfilestorage.h"

#include <functional>

class IFaceDurno;

class PyDurnoStorage : public PyFileStorage {
public:
    // `client` names the program's storage client, null while there is none.
    explicit PyDurnoStorage(std::function<IFaceDurno*()> client);

    QString hostName() const override;
    bool isConnected() const override;
    bool isLocal() const override;
    QString storagePath() override;
    // Asks the agent, waiting at most `resolveSeconds`; a hash that is not 64 hexadecimal
    // digits, a failed or unanswered question throw. Off line: "".
    QString fileNameFromHash(const QString& hash) override;
    void startTransfer(int direction, const PyTransferRequest& request, const QString& fileName) override;

    static constexpr double resolveSeconds = 10.0;

private:
    std::function<IFaceDurno*()> zClient;
};
