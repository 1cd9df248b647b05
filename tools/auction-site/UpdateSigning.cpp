#include "UpdateSigning.h"

#include "ReleaseSigning.h"

namespace bexora::auction {

// TEST KEY, for the local site only; published here on purpose.
const char kTestUpdateKeyPem[] =
    "-----BEGIN PRIVATE KEY-----\n"
    "MC4CAQAwBQYDK2VwBCIEIDg57MfGCycwkv4s1mv+sCpEF/9RjKErBp4/vnLEWvxU\n"
    "-----END PRIVATE KEY-----\n";
const char kTestUpdatePublicKey[] = "GpuxoPqEguvHn5Kjq5X+UQ1dYbOwpoNZvZy9bnqMp24=";

std::string TestChecksumLines(const std::vector<std::pair<std::string, std::string>>& files) {
    return release::ChecksumLines(files);
}

std::string TestUpdateSignature(const std::string& text) {
    return release::Sign(kTestUpdateKeyPem, text) + "\n";
}

}  // namespace bexora::auction
