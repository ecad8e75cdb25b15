// The cloud service's addresses: the production address and its site name come from the same
// settings file as the core's built-in address, so both always name one service.
import service from "../../online/merrow_service.json";

export const MERROW_PRODUCTION_URL: string = service.productionUrl;
export const MERROW_SITE_NAME: string = service.siteName;
/** The local development server: plain http on the loopback host name, port 3000, no path. */
export const MERROW_LOCAL_URL: string = service.localDevelopmentUrl;
