// The JSON coding of the cloud's catalog, deploy, inference and relay records, compiled once here
// for every unit that reads or writes them (see QUELT_JSON_EXTERN_RECORD).

#include "CatalogActionModels.h"
#include "CatalogModels.h"
#include "CloudEndpointTypes+Relay.h"
#include "DeployModels.h"
#include "InferenceModels.h"
#include "PreviewDeployModels.h"
#include "RemoteControlModels.h"

// The catalog records, from a single log entry and status panel up to CatalogEnvelope, which
// CloudDashboardSnapshot holds as its catalog.
QUELT_JSON_RECORD(CatalogLogEntry);
QUELT_JSON_RECORD(CatalogStatusPanel);
QUELT_JSON_RECORD(CatalogActionResult);
QUELT_JSON_RECORD(CatalogMetrics);
QUELT_JSON_RECORD(CatalogEntry);
QUELT_JSON_RECORD(CatalogSummary);
QUELT_JSON_RECORD(CatalogOverviewItem);
QUELT_JSON_RECORD(CatalogOperations);
QUELT_JSON_RECORD(CatalogEnvelope);
// The relay and share-link request bodies and the two answers of CloudEndpointTypes+Relay.h,
// matching its seven QUELT_JSON_EXTERN_RECORD lines one for one.
QUELT_JSON_RECORD(RelayRegisterInput);
QUELT_JSON_RECORD(RelayConnectInput);
QUELT_JSON_RECORD(RelayOpenInput);
QUELT_JSON_RECORD(RelayAttachInput);
QUELT_JSON_RECORD(RelayPushInput);
QUELT_JSON_RECORD(RelayDiscoverResponse);
QUELT_JSON_RECORD(GenericOKResponse);
// The six deploy records of DeployModels.h, in the order of its QUELT_JSON_EXTERN_RECORD lines;
// the dashboard's servers decode through DeploymentTarget and, within each, through
// ManagedService.
QUELT_JSON_RECORD(ManagedService);
QUELT_JSON_RECORD(DeploymentTarget);
QUELT_JSON_RECORD(ServersEnvelope);
QUELT_JSON_RECORD(DeploymentVersion);
QUELT_JSON_RECORD(DeployRunRequest);
QUELT_JSON_RECORD(DeployRunResponse);
QUELT_JSON_RECORD(InferenceRequest);
QUELT_JSON_RECORD(InferenceUsage);
QUELT_JSON_RECORD(InferenceResponse);
QUELT_JSON_RECORD(PreviewDeployRequest);
QUELT_JSON_RECORD(PreviewDeployRun);
QUELT_JSON_RECORD(PreviewDeployEvent);
// DiscoveredMac is the element type of RelayDiscoverResponse's devices list, so the discover
// answer decodes through this coding as well.
QUELT_JSON_RECORD(DiscoveredMac);
QUELT_JSON_RECORD(RelayOpenResult);
QUELT_JSON_RECORD(RelayAttachResult);
QUELT_JSON_RECORD(RelayRegisterResult);
QUELT_JSON_RECORD(RelayPushResult);
QUELT_JSON_RECORD(RelayPullItem);
QUELT_JSON_RECORD(RelayPullResult);
QUELT_JSON_RECORD(RelayStatusResult);
QUELT_JSON_RECORD(SessionShare);
QUELT_JSON_RECORD(ShareJoinResult);
