#include "run/error_report.h"

#include "mail/netmail.h"
#include "mail/templates.h"
#include "run/catalogue.h"
#include "run/catalogue_names.h"

namespace zelk {

void sendErrorReport(Run& run, const std::string& errorText) {
  {
    std::unique_ptr<OutFile> work = run.host.create(kWorkFileName, WriteMode::Truncate);
    if (!work) return;
    run.macros.set(TemplateMacro::ERROR, errorText);
    // What the template gave is sent, whether or not it expanded whole.
    expandTemplate(run.host, templatePath(run.config, "ERROR.TPL"), *work, run.macros);
    work->commit();
  }
  sendNetmail(run, run.config.originAddress, run.config.NAME, catalogueText(kErrorReportSubject),
              kWorkFileName, std::nullopt, false);
  run.host.remove(kWorkFileName);
}

}  // namespace zelk
