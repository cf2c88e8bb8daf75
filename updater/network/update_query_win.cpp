#include <string>

#include "fs.h"
#include "text_convert.h"
#include "update_answer.h"
#include "update_query.h"

#include "install_package.h"

namespace norbeck {

void QueryUpdateService(const std::wstring& url, const std::wstring& targetFolder,
                        const std::wstring& packagePath) {
  const std::wstring answerText = FetchText(url);
  if (answerText.empty()) return;
  st_json answer;
  if (!ReadUpdateAnswer(ToCodePage(answerText, CP_UTF8), &answer)) return;
  if (answer.status != "update") return;
  // An escaped zero would cut the URL short somewhere else than the answer said.
  if (answer.data.find('\0') != std::string::npos) return;
  // One handle from the first downloaded byte to the end of the installation:
  // the package that is installed is the one that came over the checked
  // connection.
  void* package = DownloadPackage(FromUtf8(answer.data.data(), answer.data.size()), packagePath);
  if (!package) return;
  const int installed = InstallPackageFromFile(package, targetFolder);
  ClosePackage(package, packagePath, installed <= 0);
}

}  // namespace norbeck
