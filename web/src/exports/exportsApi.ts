// The backend's export jobs: preview, create and status. Page thread only.
import { ApiClient } from "../api/client";
import type { ExportFormat, ExportJob, ExportPreview } from "./exportTexts";

const base = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}/exports`;

export interface ExportsPort {
  preview(shopId: string, resource: string, filters: Record<string, string>): Promise<ExportPreview>;
  create(shopId: string, resource: string, format: ExportFormat, filters: Record<string, string>): Promise<ExportJob>;
  status(shopId: string, jobId: string): Promise<ExportJob>;
}

export const ExportsApi: ExportsPort = {
  preview: (shopId, resource, filters) =>
    ApiClient.request<ExportPreview>(`${base(shopId)}/preview`, { method: "POST", body: { resource, filters } }),
  create: (shopId, resource, format, filters) =>
    ApiClient.request<ExportJob>(base(shopId), { method: "POST", body: { resource, format, filters } }),
  status: (shopId, jobId) => ApiClient.request<ExportJob>(`${base(shopId)}/${encodeURIComponent(jobId)}`),
};
