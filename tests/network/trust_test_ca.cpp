// Trusts a test CA inside the current Wine prefix only: adds the PEM
// certificate named by the argument to the user's ROOT store. Never run it
// against a real Windows account.
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <string>
#include <vector>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    fwprintf(stderr, L"usage: trust_test_ca CA.pem\n");
    return 2;
  }
  HANDLE file = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    fwprintf(stderr, L"cannot open %ls\n", argv[1]);
    return 1;
  }
  std::string pem(GetFileSize(file, nullptr), '\0');
  DWORD got = 0;
  const BOOL read = ReadFile(file, &pem[0], static_cast<DWORD>(pem.size()), &got, nullptr);
  CloseHandle(file);
  if (!read || got != pem.size()) return 1;

  DWORD derSize = 0;
  if (!CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &derSize, nullptr,
                            nullptr))
    return 1;
  std::vector<BYTE> der(derSize);
  if (!CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, der.data(), &derSize,
                            nullptr, nullptr))
    return 1;
  HCERTSTORE root = CertOpenSystemStoreW(0, L"ROOT");
  if (!root) return 1;
  const BOOL added = CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, der.data(), derSize,
                                                      CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  CertCloseStore(root, 0);
  if (!added) {
    fwprintf(stderr, L"could not add the certificate: %lu\n", GetLastError());
    return 1;
  }
  return 0;
}
