#include <string>

#include "install_package.h"
#include "update_answer.h"
#include "update_query.h"
#include "edge_win.h"

namespace norbeck {

// One update pass, step by step: the answer, the download, the installation,
// and the package deleted once something was installed.
void QueryUpdateService(const std::wstring& url, const std::wstring& targetFolder,
                        const std::wstring& packagePath) {
  // 1. The answer: only the status "update" with a package URL goes on.
  const std::wstring answerText = FetchText(url);
  if (answerText.empty()) return;
  st_json answer;
  if (!ReadUpdateAnswer(BytesFromWide(answerText), &answer)) return;
  if (answer.status != "update") return;
  // An escaped zero would cut the URL short somewhere else than the answer said.
  if (answer.data.find('\0') != std::string::npos) return;

  // 2. The download. One handle from the first downloaded byte to the end of
  // the installation: the package that is installed is the one that came
  // over the checked connection.
  void* package = DownloadPackage(WideFromBytes(answer.data), packagePath);
  if (!package) return;

  // 3. The installation.
  const int installed = InstallPackageFromFile(package, targetFolder);

  // 4. The package goes once at least one file was installed; a package that
  // installed nothing stays in the temporary folder under its name.
  ClosePackage(package, packagePath, installed <= 0);
}

}  // namespace norbeck
