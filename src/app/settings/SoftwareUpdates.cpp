#include "app/settings/SoftwareUpdates.h"

#include "platform/linux/settings/InfoFileBundle.h"
#include "platform/linux/settings/QtUrlParser.h"
#include "platform/linux/settings/UnavailableUpdater.h"

namespace wakecup::linux_backend {

std::shared_ptr<SoftwareUpdateChecking> makeSoftwareUpdates() {
    const InfoFileBundle bundle(InfoFileBundle::standardLocations());
    const QtUrlParser urlParser;
    return std::make_shared<SparkleUpdateController>(
        bundle, urlParser, [] { return std::make_unique<UnavailableUpdater>(); });
}

}  // namespace wakecup::linux_backend
