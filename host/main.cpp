// The Linux host program. Until the application lands it only sets up logging and says so.
#include "src/base/log.h"

int main() {
  halvoro::log::install_subscriber();
  halvoro::log::info(halvoro::log::target::IOS_HOST, "halvoro host starting");
  return 0;
}
