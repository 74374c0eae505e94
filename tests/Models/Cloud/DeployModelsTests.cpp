/*
 * Pins the wire format of the deploy records. Captured server lists, deploy requests and deploy
 * responses must decode to hand-built values and encode back to the identical document through
 * expectCanonical. A second test checks how a target treats an absent or null services list and
 * root. It also checks that equality notices service order and a one-millisecond time change. A
 * third test feeds broken bodies through expectFailures; each must fail as a whole, with the named
 * key path and the start of the reason. The builders in the anonymous namespace mirror the JSON
 * strings beside them, so a change to one needs the same change to the other.
 */
#include "CloudWireTesting.h"

#include "Models/Cloud/DeployModels.h"

namespace deploy_models_tests {

using namespace cloudtest;

namespace {

// The two servers cover both shapes. The first has every key, including root, and two managed
// services: one with database and username, one without. The second has an empty region, no root
// and an empty services list. Every key is spelled as the encoder writes it, because
// expectCanonical requires the re-encoded value to equal this parsed document.
constexpr const char* serversJson = R"({"servers":[
  {"id":"srv_1","name":"fra-1","provider":"hetzner","region":"fsn1","ipAddress":"198.51.100.4","sshUser":"deploy",
   "sshPort":22,"root":"/srv/apps","services":[
     {"kind":"postgres","state":"ready","port":5432,"env":["DATABASE_URL=postgres://app@10.0.0.2/app"],
      "database":"app","username":"app"},
     {"kind":"redis","state":"planned","port":6379,"env":[]}]},
  {"id":"srv_2","name":"manual box","provider":"manual","region":"","ipAddress":"203.0.113.9","sshUser":"root",
   "sshPort":2222,"services":[]}
]})";

// Mirrors the first server in serversJson member for member. The redis service passes std::nullopt
// for its last two members, matching the database and username keys absent from its JSON.
DeploymentTarget fra1()
{
    return DeploymentTarget{
        .id = QStringLiteral("srv_1"),
        .name = QStringLiteral("fra-1"),
        .provider = ServerProvider::hetzner,
        .region = QStringLiteral("fsn1"),
        .ipAddress = QStringLiteral("198.51.100.4"),
        .sshUser = QStringLiteral("deploy"),
        .sshPort = 22,
        .root = QStringLiteral("/srv/apps"),
        .services = {ManagedService{ManagedServiceKind::postgres, ManagedServiceState::ready, 5432,
                                    {QStringLiteral("DATABASE_URL=postgres://app@10.0.0.2/app")},
                                    QStringLiteral("app"), QStringLiteral("app")},
                     ManagedService{ManagedServiceKind::redis, ManagedServiceState::planned, 6379, {}, std::nullopt,
                                    std::nullopt}},
    };
}

// Leaves root and services at their defaults. This round-trips only because the encoder writes
// "services":[] but omits an unset root. region is a default QString while the JSON has "", which
// compares equal because QString treats null and empty text as equal.
DeploymentTarget manualBox()
{
    return DeploymentTarget{
        .id = QStringLiteral("srv_2"),
        .name = QStringLiteral("manual box"),
        .provider = ServerProvider::manual,
        .region = QString(),
        .ipAddress = QStringLiteral("203.0.113.9"),
        .sshUser = QStringLiteral("root"),
        .sshPort = 2222,
    };
}

constexpr const char* entryJson = R"({"id":"cat_9","name":"api","type":"api","status":"running",
    "url":"https://api-7f3a.preview.example.com","serverId":"srv_1","stackDetected":"node",
    "lastDeployAt":"2026-04-22T10:15:00.000Z","healthStatus":"healthy","tags":["api"]})";

// Counterpart of entryJson. utc() defaults the milliseconds to 0, which matches the .000 in the
// string.
CatalogEntry apiEntry()
{
    return CatalogEntry{
        .id = QStringLiteral("cat_9"),
        .name = QStringLiteral("api"),
        .type = CatalogEntryType::api,
        .status = CatalogEntryStatus::running,
        .url = QUrl(QStringLiteral("https://api-7f3a.preview.example.com")),
        .serverId = QStringLiteral("srv_1"),
        .stackDetected = QStringLiteral("node"),
        .lastDeployAt = utc(2026, 4, 22, 10, 15, 0),
        .healthStatus = CatalogHealthStatus::healthy,
        .tags = {QStringLiteral("api")},
    };
}

} // namespace

TEST(DeployModels, CapturedBodiesDecodeAndWriteBackTheSameDocument)
{
    // The envelope holds both servers in the order of the JSON list. expectCanonical also
    // re-decodes the encoded value and rejects any null inside it.
    expectCanonical("servers", serversJson, ServersEnvelope{{fra1(), manualBox()}});

    // Full request with both optional members set. packageJsonText is JSON text carried as a
    // string, so its quotes are escaped inside the body and must come back escaped the same way.
    expectCanonical("deploy request", R"({"userId":"usr_7f3a","serverId":"srv_1","projectName":"shop",
        "projectPath":"/Users/ada/shop","files":["package.json","next.config.js"],
        "packageJsonText":"{\"name\":\"shop\"}","publicBaseURL":"https://shop.example.com/base"})",
                    DeployRunRequest{QStringLiteral("usr_7f3a"), QStringLiteral("srv_1"), QStringLiteral("shop"),
                                     QStringLiteral("/Users/ada/shop"),
                                     {QStringLiteral("package.json"), QStringLiteral("next.config.js")},
                                     QStringLiteral("{\"name\":\"shop\"}"),
                                     QUrl(QStringLiteral("https://shop.example.com/base"))});

    // With files empty and both optionals nullopt, the canonical document still lists files as []
    // but leaves out packageJsonText and publicBaseURL. Unset optionals are omitted, not written
    // as null.
    expectCanonical("bare deploy request", R"({"userId":"u","serverId":"s","projectName":"p","projectPath":"/p","files":[]})",
                    DeployRunRequest{QStringLiteral("u"), QStringLiteral("s"), QStringLiteral("p"), QStringLiteral("/p"),
                                     {}, std::nullopt, std::nullopt});

    // Builds the response by embedding entryJson as the value of entry, so the catalog entry is
    // also checked when nested. The std::string owns the text that c_str() hands to
    // expectCanonical.
    const std::string response = std::string(R"({"stack":"node","commands":["npm ci","npm run build"],
        "version":{"id":"ver_3","createdAt":"2026-04-22T10:15:00.000Z","status":"archived"},"entry":)")
                                 + entryJson + "}";
    // The version's createdAt has milliseconds in the body, and archived is accepted as a version
    // status.
    expectCanonical("deploy response", response.c_str(),
                    DeployRunResponse{QStringLiteral("node"),
                                      {QStringLiteral("npm ci"), QStringLiteral("npm run build")},
                                      DeploymentVersion{QStringLiteral("ver_3"), utc(2026, 4, 22, 10, 15, 0),
                                                        DeploymentVersion::Status::archived},
                                      apiEntry()});
}

TEST(DeployModels, TargetDefaultsItsServicesAndDropsAnAbsentRoot)
{
    // Expected value for both bodies below: manualBox leaves services empty and root unset.
    DeploymentTarget bare = manualBox();
    // The first body omits services and root; the second sends both as null. Both must decode to
    // the same value, so absence and null are treated alike for these two keys.
    for (const char* body : {
             R"({"id":"srv_2","name":"manual box","provider":"manual","region":"","ipAddress":"203.0.113.9",
                 "sshUser":"root","sshPort":2222})",
             R"({"id":"srv_2","name":"manual box","provider":"manual","region":"","ipAddress":"203.0.113.9",
                 "sshUser":"root","sshPort":2222,"services":null,"root":null})",
         }) {
        SCOPED_TRACE(body);
        const auto decoded = decodeOrFail<DeploymentTarget>(QByteArray(body));
        EXPECT_TRUE(sameValue(bare, decoded));
        // Encoding is checked key by key. services comes back as an empty array even though the
        // input had none, while root is left out entirely.
        const QJsonObject encoded = json::toJson(decoded).toObject();
        EXPECT_TRUE(encoded.value(QStringLiteral("services")) == QJsonValue(QJsonArray())) << text(encoded);
        EXPECT_FALSE(encoded.contains(QStringLiteral("root")));
    }

    // Equality compares the services list in order, so swapping the postgres and redis entries
    // makes the targets unequal.
    DeploymentTarget reordered = fra1();
    std::swap(reordered.services[0], reordered.services[1]);
    EXPECT_FALSE(reordered == fra1());
    // createdAt takes part in equality down to the millisecond: shifting it by 1 ms is enough to
    // make the two versions differ.
    DeploymentVersion a{QStringLiteral("v"), utc(2026, 4, 22, 10, 15, 0), DeploymentVersionStatus::running};
    DeploymentVersion b = a;
    b.createdAt = b.createdAt.addMSecs(1);
    EXPECT_FALSE(a == b);
}

TEST(DeployModels, BrokenBodiesFailAsAWhole)
{
    // Replaces the first server's quoted provider value with a capitalised spelling. The 9 is the
    // seven-letter name plus its two quotes. The offset is taken from a second copy of
    // serversJson, which is identical to the copy being edited, so it points to the same place.
    const std::string hetznerCaps = std::string(serversJson).replace(std::string(serversJson).find("\"hetzner\""), 9,
                                                                     "\"Hetzner\"");
    // Each case must fail the whole decode at the innermost key. Nested lists report their
    // indices, as in $.servers[0].services[0].env. A nested record reports its own first bad key,
    // $.entry.name, rather than the parent key. Enum values match case-sensitively, ports given as
    // text are rejected rather than converted, and root fails as a number even though it may be
    // absent. A createdAt without a zone fails with an ISO-8601 reason, while the Z form without
    // milliseconds is accepted.
    expectFailures({
        {"provider in capitals", as<ServersEnvelope>(), hetznerCaps.c_str(), "$.servers[0].provider",
         "unknown enumeration value"},
        {"provider outside the three", as<ServersEnvelope>(),
         R"({"servers":[{"id":"s","name":"n","provider":"aws","region":"r","ipAddress":"i","sshUser":"u","sshPort":22}]})",
         "$.servers[0].provider", "unknown enumeration value"},
        {"managed service without env", as<ServersEnvelope>(),
         R"({"servers":[{"id":"s","name":"n","provider":"hetzner","region":"r","ipAddress":"i","sshUser":"u","sshPort":22,
             "services":[{"kind":"redis","state":"ready","port":6379}]}]})",
         "$.servers[0].services[0].env", "missing required key"},
        {"unknown service state", as<ServersEnvelope>(),
         R"({"servers":[{"id":"s","name":"n","provider":"hetzner","region":"r","ipAddress":"i","sshUser":"u","sshPort":22,
             "services":[{"kind":"redis","state":"starting","port":6379,"env":[]}]}]})",
         "$.servers[0].services[0].state", "unknown enumeration value"},
        {"ssh port as text", as<DeploymentTarget>(),
         R"({"id":"s","name":"n","provider":"hetzner","region":"r","ipAddress":"i","sshUser":"u","sshPort":"22"})",
         "$.sshPort", "expected an integer"},
        {"service port as text", as<ManagedService>(), R"({"kind":"postgres","state":"ready","port":"5432","env":[]})",
         "$.port", "expected an integer"},
        {"target without ssh user", as<DeploymentTarget>(),
         R"({"id":"s","name":"n","provider":"hetzner","region":"r","ipAddress":"i","sshPort":22})", "$.sshUser",
         "missing required key"},
        {"root that is not text", as<DeploymentTarget>(),
         R"({"id":"s","name":"n","provider":"hetzner","region":"r","ipAddress":"i","sshUser":"u","sshPort":22,"root":1})",
         "$.root", "expected a string"},
        {"servers list absent", as<ServersEnvelope>(), R"({"items":[]})", "$.servers", "missing required key"},
        {"version status outside the three", as<DeployRunResponse>(),
         (std::string(R"({"stack":"s","commands":[],"version":{"id":"v","createdAt":"2026-04-22T10:15:00Z",
             "status":"succeeded"},"entry":)") + entryJson + "}").c_str(),
         "$.version.status", "unknown enumeration value"},
        {"version date without zone", as<DeploymentVersion>(),
         R"({"id":"v","createdAt":"2026-04-22T10:15:00","status":"running"})", "$.createdAt", "Invalid ISO-8601 date: "},
        {"entry that does not decode", as<DeployRunResponse>(),
         R"({"stack":"s","commands":[],"version":{"id":"v","createdAt":"2026-04-22T10:15:00Z","status":"failed"},
             "entry":{"id":"c"}})",
         "$.entry.name", "missing required key"},
    });
}

} // namespace deploy_models_tests
